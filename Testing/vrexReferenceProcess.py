# The format readers of Debian's python3 as one long-lived process, for the
# differential tests and fuzz targets (Testing/vrexReferenceProcess.h): it
# reads requests "READER<TAB>PATH<TAB>VALUES_FILE" on standard input, one a
# line, and answers each with the hand-over lines of vrexReferenceReaders.cpp
# ("read 1", "reader", "size", "spacing", "origin", "direction",
# "components"; or "read 0" and "error ...") and a line "end". The values go
# into VALUES_FILE as float64, components innermost, then the first axis.
#
# Readers: nibabel, pydicom (its own decoders only: numpy and RLE, so that a
# plug-in such as python3-gdcm changes nothing), pydicom-pil (pydicom with
# PIL's decoder alone, for JPEG and JPEG 2000 data), pydicom-series (the
# DICOM files of PATH's folder, sorted along the slice normal, each slice in
# its own modality units), pydicom-enhanced (an enhanced multi-frame file by
# its functional groups), pil, tifffile, libtiff (libtiff's tiffcp
# decodes, tifffile lays out) and unu (teem's own reader, through teem-unu).
#
# Geometry is given as ITK gives it: LPS world coordinates in millimetres,
# direction row by row, a time axis in milliseconds.
import math
import os
import subprocess
import sys
import tempfile
import warnings

import numpy

warnings.simplefilter('ignore')


class Refused(Exception):
    pass


class Unsupported(Exception):
    """The reader lacks what the file needs (a codec, a pixel layout): it
    cannot tell whether the file is sound. Its answer's error starts with
    "unsupported:"."""


def answer(image):
    out = sys.stdout
    out.write('read 1\n')
    out.write('reader %s\n' % image['reader'])
    out.write('size %s\n' % ' '.join(str(int(n)) for n in image['size']))
    for key in ('spacing', 'origin', 'direction'):
        if image.get(key) is not None:
            out.write('%s %s\n' % (key, ' '.join(repr(float(v)) for v in image[key])))
    out.write('components %d\n' % image.get('components', 1))
    if image.get('timeunit'):
        out.write('timeunit %s\n' % image['timeunit'])


def fail(reader, error):
    text = (str(error).strip().split('\n')[0][:300]) or type(error).__name__
    sys.stdout.write('read 0\nreader %s\nerror %s\n' % (reader, text))


# ---- NIfTI and Analyze: nibabel's get_fdata(), its affine in LPS.
TIME_UNITS_MS = {'sec': 1000.0, 'msec': 1.0, 'usec': 0.001, 'unknown': 1000.0}


def xyzt_units(header):
    """nibabel's units of space and time, each by its own bits of xyzt_units
    as get_xyzt_units takes them; 'unknown' for a code it has no name for (a
    NIfTI-2 header holds any 32-bit value there, and get_xyzt_units then
    raises KeyError for both, though nibabel loads the image)."""
    try:
        return header.get_xyzt_units()
    except KeyError:
        from nibabel.nifti1 import unit_codes
        code = int(header['xyzt_units'])
        names = []
        for bits in (code & 0x07, code & 0x38):
            try:
                names.append(unit_codes.label[bits])
            except KeyError:
                names.append('unknown')
        return tuple(names)


def read_nibabel(path):
    import nibabel
    image = nibabel.load(path)
    stored = image.get_data_dtype()
    components = 1
    if stored.fields:
        # RGB24 and RGBA32: the bands as components, innermost.
        raw = numpy.asanyarray(image.dataobj)
        bands = [numpy.asarray(raw[name], dtype=numpy.float64) for name in stored.names]
        values = numpy.stack(bands, axis=-1)
        components = len(bands)
        shape = list(values.shape[:-1])
        flat = numpy.moveaxis(values, -1, 0).flatten(order='F')
    elif stored.kind == 'c':
        # Complex values as two components, the real part first.
        raw = numpy.asanyarray(image.dataobj)
        shape = list(raw.shape)
        flat = numpy.stack([raw.real, raw.imag]).astype(numpy.float64).flatten(order='F')
        components = 2
    else:
        values = numpy.asarray(image.get_fdata(), dtype=numpy.float64)
        shape = list(values.shape)
        flat = values.flatten(order='F')
    zooms = [float(z) for z in image.header.get_zooms()]
    result = {'reader': 'nibabel', 'size': shape, 'components': components, 'values': flat}
    # nibabel gives the affine in the header's unit of space: in millimetres
    # here, as ITK gives geometry.
    affine = numpy.array(image.affine, dtype=numpy.float64)
    if hasattr(image.header, 'get_xyzt_units'):
        affine[:3, :] *= {'meter': 1000.0, 'micron': 0.001}.get(xyzt_units(image.header)[0], 1.0)
    lps = numpy.diag([-1.0, -1.0, 1.0])
    spatial = min(3, len(shape))
    linear = lps @ affine[:3, :3]
    spacing = [float(numpy.linalg.norm(linear[:, c])) for c in range(3)]
    direction = linear / numpy.where(numpy.array(spacing) > 0, spacing, 1.0)
    origin = lps @ affine[:3, 3]
    result['spacing'] = spacing[:spatial]
    result['origin'] = list(origin[:spatial])
    result['direction'] = list(direction[:spatial, :spatial].flatten())
    if hasattr(image.header, 'get_xyzt_units'):
        unit = xyzt_units(image.header)[1]
        result['timeunit'] = unit
        if len(shape) >= 4 and unit in TIME_UNITS_MS:
            factor = TIME_UNITS_MS[unit]
            result['spacing'] += [zooms[3] * factor]
            result['origin'] += [float(image.header.get('toffset', 0.0)) * factor]
            result['direction'] = None
    return result


# ---- DICOM: pydicom's pixel_array in the modality's units.
def pydicom_handlers(kind):
    import pydicom.config
    from pydicom.pixel_data_handlers import numpy_handler, pillow_handler, rle_handler
    return [pillow_handler] if kind == 'pil' else [numpy_handler, rle_handler]


def modality_values(dataset):
    from pydicom.pixel_data_handlers.util import apply_color_lut, apply_modality_lut, convert_color_space
    try:
        values = dataset.pixel_array
    except NotImplementedError as error:
        raise Unsupported(error)
    samples = int(getattr(dataset, 'SamplesPerPixel', 1))
    stored = int(dataset.get('BitsStored', 0) or 0)
    if not int(dataset.get('PixelRepresentation', 0) or 0) and 0 < stored < values.dtype.itemsize * 8:
        # The bits above Bits Stored are no part of the value (DICOM PS3.5
        # 8.1.1); pydicom 2.3 keeps them in unsigned data.
        values = values & numpy.array((1 << stored) - 1, dtype=values.dtype)
    photometric = dataset.get('PhotometricInterpretation', '')
    if photometric == 'PALETTE COLOR':
        values = apply_color_lut(values, dataset)
        samples = 3
    elif photometric in ('YBR_FULL', 'YBR_FULL_422') and samples == 3:
        values = convert_color_space(values, photometric, 'RGB')
    else:
        values = apply_modality_lut(values, dataset)
    if 'DoseGridScaling' in dataset:
        values = values * float(dataset.DoseGridScaling)
    return numpy.asarray(values, dtype=numpy.float64), samples


def dicom_geometry(dataset):
    spacing = origin = direction = None
    if 'PixelSpacing' in dataset:
        spacing = [float(dataset.PixelSpacing[1]), float(dataset.PixelSpacing[0])]
    if 'ImagePositionPatient' in dataset:
        origin = [float(v) for v in dataset.ImagePositionPatient]
    if 'ImageOrientationPatient' in dataset:
        row = numpy.array([float(v) for v in dataset.ImageOrientationPatient[:3]])
        column = numpy.array([float(v) for v in dataset.ImageOrientationPatient[3:]])
        normal = numpy.cross(row, column)
        direction = numpy.column_stack([row, column, normal])
    return spacing, origin, direction


def read_pydicom(path, kind='own'):
    import pydicom
    import pydicom.config
    pydicom.config.pixel_data_handlers = pydicom_handlers(kind)
    dataset = pydicom.dcmread(path)
    values, samples = modality_values(dataset)
    frames = int(getattr(dataset, 'NumberOfFrames', 1) or 1)
    rows, columns = int(dataset.Rows), int(dataset.Columns)
    result = {'reader': 'pydicom', 'size': [columns, rows] + ([frames] if frames > 1 else []),
              'components': samples, 'values': values.flatten(order='C')}
    spacing, origin, direction = dicom_geometry(dataset)
    result['spacing'] = spacing
    if frames == 1:
        result['origin'] = origin[:2] if origin else None
    return result


def read_pydicom_series(path):
    import pydicom
    import pydicom.config
    pydicom.config.pixel_data_handlers = pydicom_handlers('own')
    folder = os.path.dirname(path)
    slices = []
    for name in sorted(os.listdir(folder)):
        full = os.path.join(folder, name)
        if os.path.isfile(full):
            slices.append(pydicom.dcmread(full))
    spacing, origin, direction = dicom_geometry(slices[0])
    normal = direction[:, 2]
    slices.sort(key=lambda s: float(numpy.dot(normal, [float(v) for v in s.ImagePositionPatient])))
    positions = [numpy.array([float(v) for v in s.ImagePositionPatient]) for s in slices]
    stack = []
    for s in slices:
        values, samples = modality_values(s)
        stack.append(values)
    values = numpy.stack(stack)
    # A dynamic series: its temporal positions, each a volume (without
    # Temporal Position Identifiers, slices that repeat at their positions
    # in the order of their Trigger Times or else Acquisition Numbers), the
    # first step's length from Acquisition Time (past midnight: on the next
    # day), else Trigger Time (ms), else one second per temporal position.
    points = [int(s.get('TemporalPositionIdentifier', 1)) for s in slices]
    at = {}
    for i, p in enumerate(positions):
        at.setdefault(round(float(numpy.dot(normal, p)), 4), []).append(i)
    if not any('TemporalPositionIdentifier' in s for s in slices) and any(len(v) > 1 for v in at.values()):
        for name in ('TriggerTime', 'AcquisitionNumber'):
            keys = [float(s.get(name)) if name in s else None for s in slices]
            if None not in keys and all(len(set(keys[i] for i in v)) == len(v) for v in at.values()):
                for v in at.values():
                    for rank, i in enumerate(sorted(v, key=lambda i: keys[i])):
                        points[i] = rank + 1
                break
    temporal = sorted(set(points))
    if len(temporal) > 1:
        order = sorted(range(len(slices)), key=lambda i: points[i])
        slices = [slices[i] for i in order]
        values = values[order]
        positions = [positions[i] for i in order]
        per_step = len(slices) // len(temporal)
        first_of = [slices[k * per_step] for k in range(len(temporal))]

        def clock(s):
            text = str(s.AcquisitionTime)
            return int(text[0:2]) * 3600 + int(text[2:4]) * 60 + float(text[4:])
        if all('AcquisitionTime' in s for s in first_of[:2]) and clock(first_of[1]) != clock(first_of[0]):
            step = 1000.0 * ((clock(first_of[1]) - clock(first_of[0])) % 86400)
        elif all('TriggerTime' in s for s in first_of):
            step = float(first_of[1].TriggerTime) - float(first_of[0].TriggerTime)
        else:
            step = 1000.0 * (temporal[1] - temporal[0])
        result = {'reader': 'pydicom-series', 'components': samples, 'values': values.flatten(order='C')}
        result['size'] = [int(slices[0].Columns), int(slices[0].Rows), per_step, len(temporal)]
        between = float(numpy.linalg.norm(positions[1] - positions[0])) if per_step > 1 else 1.0
        result['spacing'] = spacing + [between, step]
        result['origin'] = list(positions[0]) + [0.0]
        full = numpy.eye(4)
        full[:3, :3] = direction
        result['direction'] = list(full.flatten())
        return result
    result = {'reader': 'pydicom-series', 'components': samples, 'values': values.flatten(order='C')}
    result['size'] = [int(slices[0].Columns), int(slices[0].Rows), len(slices)]
    between = float(numpy.linalg.norm(positions[1] - positions[0])) if len(slices) > 1 else 1.0
    result['spacing'] = spacing + [between]
    result['origin'] = list(positions[0])
    result['direction'] = list(direction.flatten())
    return result


def read_pydicom_enhanced(path):
    """An enhanced multi-frame file by its functional groups: each frame's
    plane position and orientation, pixel measures and pixel value
    transformation (the per-frame group's, else the shared one's), frames
    grouped by the Temporal Position Index of their Frame Content (else, where
    they repeat at their positions, by their Frame Acquisition DateTimes)
    and sorted along the normal; the time axis from Frame Acquisition
    DateTime."""
    import datetime
    import pydicom
    import pydicom.config
    pydicom.config.pixel_data_handlers = pydicom_handlers('own')
    dataset = pydicom.dcmread(path)
    shared = dataset.SharedFunctionalGroupsSequence[0] if 'SharedFunctionalGroupsSequence' in dataset else None

    def group(frame, name):
        for groups in (frame, shared):
            if groups is not None and name in groups:
                return groups[name].value[0]
        return None

    # The dimension of the Temporal Position Index, for frames that give it
    # by their Dimension Index Values alone.
    pointers = [int(d.DimensionIndexPointer) for d in dataset.get('DimensionIndexSequence', [])]
    temporal_dimension = pointers.index(0x00209128) if 0x00209128 in pointers else None
    stored = dataset.pixel_array
    if stored.ndim == 2:
        stored = stored[None]
    frames = []
    temporal_given = []
    for index, item in enumerate(dataset.PerFrameFunctionalGroupsSequence):
        position = numpy.array([float(v) for v in group(item, 'PlanePositionSequence').ImagePositionPatient])
        orientation = [float(v) for v in group(item, 'PlaneOrientationSequence').ImageOrientationPatient]
        measures = group(item, 'PixelMeasuresSequence')
        transformation = group(item, 'PixelValueTransformationSequence')
        content = group(item, 'FrameContentSequence')
        values = stored[index].astype(numpy.float64)
        if transformation is not None:
            values = values * float(transformation.RescaleSlope) + float(transformation.RescaleIntercept)
        when = None
        if content is not None and 'FrameAcquisitionDateTime' in content:
            text = str(content.FrameAcquisitionDateTime)
            when = datetime.datetime.strptime(text[:14], '%Y%m%d%H%M%S') + \
                datetime.timedelta(seconds=float('0' + text[14:]) if len(text) > 14 else 0.0)
        temporal = 1
        temporal_given.append(content is not None and ('TemporalPositionIndex' in content or (
            temporal_dimension is not None and 'DimensionIndexValues' in content)))
        if content is not None and 'TemporalPositionIndex' in content:
            temporal = int(content.TemporalPositionIndex)
        elif content is not None and temporal_dimension is not None and 'DimensionIndexValues' in content:
            temporal = int(content.DimensionIndexValues[temporal_dimension])
        frames.append({'position': position, 'orientation': orientation, 'values': values, 'when': when,
                       'temporal': temporal, 'spacing': [float(measures.PixelSpacing[1]), float(measures.PixelSpacing[0])]})
    row = numpy.array(frames[0]['orientation'][:3])
    column = numpy.array(frames[0]['orientation'][3:])
    normal = numpy.cross(row, column)
    # Frames that repeat at their positions without a temporal position:
    # the time points are the ranks of their Frame Acquisition DateTimes at
    # each position, where those tell every position's frames apart.
    if not any(timed for timed in temporal_given):
        at = {}
        for f in frames:
            at.setdefault(round(float(numpy.dot(normal, f['position'])), 4), []).append(f)
        if any(len(fs) > 1 for fs in at.values()) and all(
                len(set(f['when'] for f in fs)) == len(fs) and None not in [f['when'] for f in fs]
                for fs in at.values()):
            for fs in at.values():
                for rank, f in enumerate(sorted(fs, key=lambda f: f['when'])):
                    f['temporal'] = rank + 1
    steps = sorted(set(f['temporal'] for f in frames))
    volumes = []
    for step in steps:
        volume = sorted([f for f in frames if f['temporal'] == step], key=lambda f: float(numpy.dot(normal, f['position'])))
        volumes.append(volume)
    if len(set(len(v) for v in volumes)) != 1:
        raise Refused('temporal positions of differing slice counts')
    first = volumes[0]
    distances = [float(numpy.dot(normal, f['position'])) for f in first]
    gaps = numpy.diff(distances)
    if len(gaps) and (numpy.any(gaps < 1e-6) or numpy.ptp(gaps) > 0.01 * abs(numpy.mean(gaps))):
        raise Refused('frames at unequal positions')
    values = numpy.stack([numpy.stack([f['values'] for f in volume]) for volume in volumes])
    between = float(numpy.linalg.norm(first[-1]['position'] - first[0]['position'])) / (len(first) - 1) \
        if len(first) > 1 else 1.0
    direction = numpy.column_stack([row, column, normal])
    result = {'reader': 'pydicom-enhanced', 'components': 1,
              'size': [int(dataset.Columns), int(dataset.Rows), len(first)] + ([len(volumes)] if len(volumes) > 1 else []),
              'spacing': first[0]['spacing'] + [between], 'origin': list(first[0]['position'])}
    if len(volumes) > 1:
        times = [volume[0]['when'] for volume in volumes]
        result['spacing'].append((times[1] - times[0]).total_seconds() * 1000.0)
        result['origin'].append(0.0)
        full = numpy.eye(4)
        full[:3, :3] = direction
        result['direction'] = list(full.flatten())
    else:
        result['direction'] = list(direction.flatten())
    result['values'] = values.flatten(order='C')
    return result


# ---- Raster formats.
def read_pil(path):
    from PIL import Image
    picture = Image.open(path)
    # PIL reduces 16-bit colour to 8 bits.
    with open(path, 'rb') as f:
        start = f.read(32)
    if start.startswith(b'\x89PNG') and len(start) > 25 and start[24] == 16 and start[25] in (2, 6):
        raise Unsupported('PIL reduces 16-bit PNG colour to 8 bits')
    if picture.format == 'TIFF' and len(picture.getbands()) > 1 and \
            max(picture.tag_v2.get(258, (8,)) or (8,)) > 8:
        raise Unsupported('PIL reduces 16-bit TIFF colour to 8 bits')
    picture.load()
    # Palette images as their colours, 1-bit images as 0 and 255.
    if picture.mode in ('P', 'PA'):
        picture = picture.convert('RGBA' if picture.mode == 'PA' or 'transparency' in picture.info else 'RGB')
    elif picture.mode == '1':
        # As PNG's 2- and 4-bit greys: scaled to 8 bits.
        picture = picture.convert('L')
    values = numpy.asarray(picture)
    components = 1 if values.ndim == 2 else values.shape[2]
    return {'reader': 'PIL', 'size': [values.shape[1], values.shape[0]], 'components': components,
            'values': values.astype(numpy.float64).flatten(order='C')}


def read_tifffile(path, reader='tifffile'):
    import tifffile
    with tifffile.TiffFile(path) as tiff:
        series = tiff.series[0]
        values = series.asarray()
        axes = series.axes
        shapes = set(page.shape for page in tiff.pages)
        if len(tiff.pages) > 1 and len(series.pages) == 1 and len(shapes) == 1:
            # Pages of one size as one volume, as ITK reads them.
            values = tiff.asarray(key=range(len(tiff.pages)))
            axes = 'I' + axes
    # Pages outermost, then rows, columns and samples innermost.
    order = [a for a in axes if a not in 'YXS'] + [a for a in 'YXS' if a in axes]
    values = numpy.transpose(values, [axes.index(a) for a in order])
    components = values.shape[-1] if 'S' in axes else 1
    spatial = values.shape[:-1] if 'S' in axes else values.shape
    size = list(spatial[::-1])
    return {'reader': reader, 'size': size, 'components': components,
            'values': values.astype(numpy.float64).flatten(order='C')}


def read_libtiff(path):
    # libtiff's own decoders (tiffcp) make an uncompressed copy with the
    # samples of a pixel together, which tifffile then lays out.
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, 'copy.tif')
        run = subprocess.run(['/usr/bin/tiffcp', '-c', 'none', '-p', 'contig', '-s', path, copy],
                             capture_output=True, timeout=60)
        if run.returncode != 0:
            raise Refused(run.stderr.decode(errors='replace').strip())
        return read_tifffile(copy, 'libtiff')


def read_tifffile_white(path):
    """tifffile's values with min-is-white grey inverted, white the largest
    value of its bits (the grey sample of grey with alpha; alpha as stored),
    where tifffile gives the stored values."""
    import tifffile
    with tifffile.TiffFile(path) as tiff:
        page = tiff.pages[0]
        white = page.photometric == tifffile.PHOTOMETRIC.MINISWHITE
        bits = page.bitspersample
    image = read_tifffile(path, 'tifffile-white')
    if white:
        values = image['values'].reshape(-1, image['components'])
        values[:, 0] = float(2 ** bits - 1) - values[:, 0]
        image['values'] = values.flatten()
    return image


def read_tifffile_palette(path):
    """tifffile's values with palette indices as their colours (the colour
    map's high bytes), an extra sample beside them as alpha."""
    import tifffile
    with tifffile.TiffFile(path) as tiff:
        page = tiff.pages[0]
        colours = None
        if page.photometric == tifffile.PHOTOMETRIC.PALETTE:
            colours = (page.colormap >> 8).astype(numpy.float64).T
    image = read_tifffile(path, 'tifffile-palette')
    if colours is not None:
        values = image['values'].reshape(-1, image['components'])
        image['values'] = numpy.concatenate([colours[values[:, 0].astype(int)], values[:, 1:]], axis=1).flatten()
        image['components'] = 3 + image['components'] - 1
    return image


def read_tifffile_oriented(path):
    """tifffile's values (the stored array) with the Orientation tag of
    page 0 as a flip: 2 of the columns, 4 of the rows, 3 of both."""
    import tifffile
    with tifffile.TiffFile(path) as tiff:
        tag = tiff.pages[0].tags.get('Orientation')
        orientation = int(tag.value) if tag is not None else 1
    image = read_tifffile(path, 'tifffile-oriented')
    size = image['size']
    values = image['values'].reshape(list(reversed(size)) + [image['components']])
    if orientation in (2, 3):
        values = values[..., :, ::-1, :]
    if orientation in (3, 4):
        values = values[..., ::-1, :, :]
    image['values'] = numpy.ascontiguousarray(values).flatten()
    return image


LENGTH_UNITS_MM = {'um': 0.001, 'micron': 0.001, '\u00B5m': 0.001, '\u00b5m': 0.001, 'nm': 1e-6, 'mm': 1.0,
                   'cm': 10.0, 'm': 1000.0}
LENGTH_UNITS_MM['\N{MICRO SIGN}m'] = 0.001


def read_tifffile_meta(path):
    """tifffile's values with the spacing of ImageJ's description (the
    resolution tags in its unit, its spacing, finterval in seconds) or of
    OME's Pixels (PhysicalSizeX/Y/Z in their units, TimeIncrement in
    seconds); time points outermost, then slices."""
    import tifffile
    with tifffile.TiffFile(path) as tiff:
        page = tiff.pages[0]
        series = tiff.series[0]
        axes = series.axes
        values = series.asarray()
        x = page.tags['XResolution'].value
        y = page.tags['YResolution'].value
        if tiff.is_imagej:
            meta = tiff.imagej_metadata
            unit = LENGTH_UNITS_MM[meta['unit']]
            spacing = [unit * x[1] / x[0], unit * y[1] / y[0]]
            extra = {'Z': unit * float(meta.get('spacing', 1.0)), 'T': 1000.0 * float(meta.get('finterval', 1.0))}
        else:
            pixels = tifffile.xml2dict(tiff.ome_metadata)['OME']['Image']['Pixels']
            def length(name):
                return float(pixels[name]) * LENGTH_UNITS_MM[pixels.get(name + 'Unit', '\N{MICRO SIGN}m')]
            spacing = [length('PhysicalSizeX'), length('PhysicalSizeY')]
            seconds = {'s': 1.0, 'ms': 0.001}[pixels.get('TimeIncrementUnit', 's')]
            extra = {'Z': length('PhysicalSizeZ'), 'T': 1000.0 * seconds * float(pixels.get('TimeIncrement', 1.0))}
    order = [a for a in 'TZ' if a in axes] + [a for a in 'YXS' if a in axes]
    if sorted(order) != sorted(axes):
        raise Unsupported('axes ' + axes)
    values = numpy.transpose(values, [axes.index(a) for a in order])
    components = values.shape[-1] if 'S' in axes else 1
    spatial = values.shape[:-1] if 'S' in axes else values.shape
    spacing += [extra[a] for a in reversed([a for a in 'TZ' if a in axes])]
    return {'reader': 'tifffile-meta', 'size': list(spatial[::-1]), 'components': components, 'spacing': spacing,
            'values': values.astype(numpy.float64).flatten(order='C')}


# ---- NRRD: teem's own reader decodes, its raw little endian copy is read.
NRRD_TYPES = {
    'signed char': 'i1', 'int8': 'i1', 'int8_t': 'i1', 'uchar': 'u1', 'unsigned char': 'u1', 'uint8': 'u1',
    'uint8_t': 'u1', 'short': 'i2', 'short int': 'i2', 'signed short': 'i2', 'signed short int': 'i2',
    'int16': 'i2', 'int16_t': 'i2', 'ushort': 'u2', 'unsigned short': 'u2', 'unsigned short int': 'u2',
    'uint16': 'u2', 'uint16_t': 'u2', 'int': 'i4', 'signed int': 'i4', 'int32': 'i4', 'int32_t': 'i4',
    'uint': 'u4', 'unsigned int': 'u4', 'uint32': 'u4', 'uint32_t': 'u4', 'longlong': 'i8',
    'long long': 'i8', 'long long int': 'i8', 'signed long long': 'i8', 'signed long long int': 'i8',
    'int64': 'i8', 'int64_t': 'i8', 'ulonglong': 'u8', 'unsigned long long': 'u8',
    'unsigned long long int': 'u8', 'uint64': 'u8', 'uint64_t': 'u8', 'float': 'f4', 'double': 'f8'}
DOMAIN_KINDS = ('domain', 'space', 'time', '???', 'none')
TIME_UNITS_TO_MS = {'s': 1000.0, 'sec': 1000.0, 'second': 1000.0, 'seconds': 1000.0, 'ms': 1.0, 'msec': 1.0,
                    'us': 0.001, 'usec': 0.001, 'µs': 0.001, 'min': 60000.0, 'minute': 60000.0,
                    'minutes': 60000.0}


def nrrd_vectors(text):
    vectors = []
    for part in text.split():
        if part == 'none':
            vectors.append(None)
        else:
            vectors.append([float(v) for v in part.strip('()').split(',')])
    return vectors


def nrrd_list(text):
    # Quoted words ("s" "") or bare words.
    if '"' in text:
        return text.split('"')[1::2]
    return text.split()


def read_unu(path):
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, 'copy.nrrd')
        run = subprocess.run(['/usr/bin/teem-unu', 'save', '-f', 'nrrd', '-e', 'raw', '-en', 'little', '-i', path,
                              '-o', copy], capture_output=True, timeout=60)
        if run.returncode != 0:
            raise Refused(run.stderr.decode(errors='replace').strip())
        with open(copy, 'rb') as f:
            content = f.read()
    end = content.index(b'\n\n')
    fields = {}
    for line in content[:end].decode('latin-1').split('\n')[1:]:
        if line.startswith('#') or ':' not in line or ':=' in line:
            continue
        key, value = line.split(':', 1)
        fields[key.strip().lower()] = value.strip()
    dtype = numpy.dtype('<' + NRRD_TYPES[fields['type']])
    sizes = [int(n) for n in fields['sizes'].split()]
    values = numpy.frombuffer(content[end + 2:], dtype=dtype, count=int(numpy.prod(sizes))).astype(numpy.float64)
    values = values.reshape(sizes[::-1])
    kinds = nrrd_list(fields['kinds']) if 'kinds' in fields else ['domain'] * len(sizes)
    if path.lower().endswith('.png') and len(sizes) == 3:
        # teem reads a PNG's samples of a pixel as its first axis.
        kinds[0] = 'vector'
    ranges = [a for a, k in enumerate(kinds) if k not in DOMAIN_KINDS]
    # A range axis (list, vector, RGB-color ...) gives the components of each
    # pixel, innermost, as ITK's NRRD reader gathers them.
    components = 1
    if ranges:
        axis = ranges[0]
        components = sizes[axis]
        numpy_axis = len(sizes) - 1 - axis
        values = numpy.moveaxis(values, numpy_axis, len(sizes) - 1)
    domain = [a for a in range(len(sizes)) if a not in ranges[:1]]
    result = {'reader': 'unu', 'size': [sizes[a] for a in domain], 'components': components,
              'values': values.flatten(order='C')}
    directions = nrrd_vectors(fields['space directions']) if 'space directions' in fields else None
    space = fields.get('space', '')
    flip = numpy.array([-1.0, -1.0, 1.0]) if space.startswith('right-anterior') or space == 'RAS' else \
        numpy.array([1.0, 1.0, 1.0]) if space.startswith('left-posterior') or space == 'LPS' else None
    spacings = [float(s) for s in fields['spacings'].split()] if 'spacings' in fields else None
    units = nrrd_list(fields['units']) if 'units' in fields else None
    spatial = [a for a in domain if directions and directions[a] is not None]
    if directions and spatial:
        if flip is None:
            flip = numpy.ones(3)
        vectors = numpy.array([directions[a] for a in spatial]).T * flip[:, None]
        spacing = [float(numpy.linalg.norm(vectors[:, c])) for c in range(len(spatial))]
        direction = vectors / spacing
        result['spacing'] = spacing
        result['direction'] = list(direction[:len(spatial), :].flatten()) if len(spatial) == 3 else None
        if 'space origin' in fields:
            result['origin'] = list(numpy.array(nrrd_vectors(fields['space origin'])[0]) * flip)[:len(spatial)]
    elif spacings:
        result['spacing'] = [spacings[a] for a in domain if not math.isnan(spacings[a])]
    time = [a for a in domain if kinds[a] == 'time']
    if time and len(spatial) == 3 and spacings and not math.isnan(spacings[time[0]]):
        unit = units[time[0]] if units else ''
        result['timeunit'] = unit or 'none'
        if unit in TIME_UNITS_TO_MS:
            result['spacing'] = result['spacing'] + [spacings[time[0]] * TIME_UNITS_TO_MS[unit]]
    return result


READERS = {
    'nibabel': read_nibabel,
    'pydicom': read_pydicom,
    'pydicom-pil': lambda path: read_pydicom(path, 'pil'),
    'pydicom-series': read_pydicom_series,
    'pydicom-enhanced': read_pydicom_enhanced,
    'pil': read_pil,
    'tifffile': read_tifffile,
    'tifffile-white': read_tifffile_white,
    'tifffile-palette': read_tifffile_palette,
    'tifffile-oriented': read_tifffile_oriented,
    'tifffile-meta': read_tifffile_meta,
    'libtiff': read_libtiff,
    'unu': read_unu,
}


def main():
    for line in sys.stdin:
        words = line.rstrip('\n').split('\t')
        if len(words) != 3:
            sys.stdout.write('read 0\nreader none\nerror malformed request\nend\n')
            sys.stdout.flush()
            continue
        reader, path, target = words
        try:
            image = READERS[reader](path)
            values = numpy.ascontiguousarray(image['values'], dtype=numpy.float64)
            expected = int(numpy.prod(image['size'])) * image.get('components', 1)
            if values.size != expected:
                raise Refused('%d values for a size of %d' % (values.size, expected))
            values.tofile(target)
            answer(image)
        except Unsupported as error:
            fail(reader, 'unsupported: %s' % error)
        except BaseException as error:  # a reader's refusal of any kind is an answer
            if isinstance(error, KeyboardInterrupt):
                raise
            fail(reader, '%s: %s' % (type(error).__name__, error))
        sys.stdout.write('end\n')
        sys.stdout.flush()


if __name__ == '__main__':
    main()
