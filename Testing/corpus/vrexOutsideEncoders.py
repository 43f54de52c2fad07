# Makes the files of the outside-encoder corpus test in one python3 run:
# reads lines "NAME<TAB>MAKER" on standard input and makes the file NAME in
# the folder sys.argv[1]. A maker "py: CODE" runs CODE here with OUT (the
# file's path) and the helpers below; any other maker is a shell command
# run with OUT and D (the folder) in its environment. Makers run in their
# order, so one can convert a file that an earlier one made. Answers
# "made NAME" or "failed NAME: WHY" for each line.
import gzip
import math
import os
import struct
import subprocess
import sys
import zlib

import numpy

D = sys.argv[1]


def ramp(shape, dtype, low=None, high=None):
    """Values that differ between neighbours and cover the type's range
    (or low..high), in no order a codec likes."""
    dtype = numpy.dtype(dtype)
    count = int(numpy.prod(shape))
    i = numpy.arange(count, dtype=numpy.int64)
    mixed = (i * 7919 + 13 * (i // 7) + (i * i) % 101)
    if dtype.kind == 'f':
        values = (mixed % 20011) * 0.37 - 1234.5
        return values.astype(dtype).reshape(shape)
    if dtype.kind == 'c':
        values = (mixed % 20011) * 0.37 - 1234.5 + 1j * ((mixed % 997) * 1.25 - 600.0)
        return values.astype(dtype).reshape(shape)
    info = numpy.iinfo(dtype)
    low = info.min if low is None else low
    high = info.max if high is None else high
    span = high - low + 1
    values = low + (mixed * 2654435761) % span
    return values.astype(dtype).reshape(shape)


def smooth(shape, dtype='uint8'):
    """A smooth picture (for lossy codecs): gradients and a disc."""
    grids = numpy.meshgrid(*[numpy.arange(n) for n in shape], indexing='ij')
    values = sum((g * (37 + 11 * k)) for k, g in enumerate(grids)) % 200 + 20
    return values.astype(dtype)


# ---- TIFF by tifffile.
def tif(out, dtype='uint16', shape=(5, 7), **options):
    import tifffile
    tifffile.imwrite(out, ramp(shape, dtype), **options)


def tif_pages(out, *pages):
    """A TIFF of one page for each array, by tifffile."""
    import tifffile
    with tifffile.TiffWriter(out) as writer:
        for page in pages:
            writer.write(page, photometric='minisblack')


def damage_strip(out, source, where, run=None):
    """A copy of source with one byte of its first strip changed: at a
    fraction of the strip, or 'last' (of a Deflate strip, its zlib check
    sum); or with the bytes run written there."""
    import tifffile
    data = bytearray(open(source, 'rb').read())
    with tifffile.TiffFile(source) as tiff:
        offset = tiff.pages[0].dataoffsets[0]
        count = tiff.pages[0].databytecounts[0]
    at = offset + count - 1 if where == 'last' else offset + int(count * where)
    if run is None:
        data[at] ^= 0x5a
    else:
        data[at:at + len(run)] = run
    open(out, 'wb').write(data)


# ---- PIL.
def pil(out, mode='L', size=(7, 5), **options):
    from PIL import Image
    if mode == '1':
        picture = Image.fromarray(ramp((size[1], size[0]), 'uint8') > 127).convert('1')
    elif mode == 'P':
        colours = options.pop('colours', 256)
        picture = Image.fromarray(ramp((size[1], size[0]), 'uint8', 0, colours - 1), 'L').convert('P')
        palette = []
        for k in range(256):
            palette += [(k * 53) % 256, (k * 97 + 11) % 256, (k * 151 + 23) % 256]
        picture.putpalette(palette)
    elif mode == 'I;16':
        picture = Image.fromarray(ramp((size[1], size[0]), 'uint16'), 'I;16')
    elif mode == 'L':
        picture = Image.fromarray(options.pop('values', None) if 'values' in options else
                                  ramp((size[1], size[0]), 'uint8'), 'L')
    else:
        bands = len(mode)
        picture = Image.fromarray(ramp((size[1], size[0], bands), 'uint8'), mode)
    if options.pop('smooth', False):
        picture = Image.fromarray(smooth((size[1], size[0]) + ((len(mode),) if len(mode) > 1 else ())), mode)
    picture.save(out, **options)


def bmp_top_down(out, source):
    """A copy of a bottom-up BMP of BITMAPINFOHEADER or later with its rows
    reversed and its height negative, as the format marks top-down rows."""
    data = bytearray(open(source, 'rb').read())
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height = struct.unpack_from('<ii', data, 18)
    bits = struct.unpack_from('<H', data, 28)[0]
    stride = ((width * bits + 31) // 32) * 4
    rows = [data[offset + r * stride: offset + (r + 1) * stride] for r in range(height)]
    data[offset: offset + height * stride] = b''.join(reversed(rows))
    struct.pack_into('<i', data, 22, -height)
    open(out, 'wb').write(data)


def jfif_version(out, source, major, minor):
    """A copy of a JPEG with another JFIF version in its APP0 segment."""
    data = bytearray(open(source, 'rb').read())
    at = data.index(b'JFIF\0')
    data[at + 5] = major
    data[at + 6] = minor
    open(out, 'wb').write(data)


def pnm(out, maxval, colour=False):
    """A binary PGM (or PPM) of 7 x 5 values up to maxval, as netpbm's
    tools read them."""
    samples = 3 if colour else 1
    values = ramp((5, 7, samples), 'uint16', 0, maxval)
    data = values.astype('>u2' if maxval > 255 else 'u1').tobytes()
    with open(out, 'wb') as f:
        f.write(b'%s\n7 5\n%d\n' % (b'P6' if colour else b'P5', maxval) + data)


# ---- NIfTI by nibabel.
def nii(out, shape=(5, 4, 3), dtype='int16', slope=None, inter=None, unit=None, pixdim=None, pair=False,
        version=1, qform=True, sform=True, affine=None, toffset=None, endian='<', space=None, qaffine=None,
        nan=False):
    """A NIfTI file by nibabel; unit and space, the time and space units
    (nibabel's names: 'sec', 'meter', 'micron', ...); qaffine, a quaternion
    of another affine than the sform's; nan, NaN in every seventh value (of
    a complex type: in its imaginary part)."""
    import nibabel
    if affine is None:
        affine = numpy.array([[-1.5, 0, 0, 30.25], [0, 2.0, 0, -20.5], [0, 0, 2.5, 11.0], [0, 0, 0, 1]])
    values = ramp(shape, dtype, -3000 if numpy.dtype(dtype).kind == 'i' and numpy.dtype(dtype).itemsize > 1
                  else None, 3000 if numpy.dtype(dtype).kind == 'i' and numpy.dtype(dtype).itemsize > 1 else None)
    if nan:
        flat = values.reshape(-1)
        if flat.dtype.kind == 'c':
            flat.imag[::7] = numpy.nan
        else:
            flat[::7] = numpy.nan
    kind = {(1, False): nibabel.Nifti1Image, (1, True): nibabel.Nifti1Pair, (2, False): nibabel.Nifti2Image,
            (2, True): nibabel.Nifti2Pair}[(version, pair)]
    header = kind.header_class(endianness=endian)
    header.set_data_dtype(numpy.dtype(dtype))
    image = kind(values, affine, header)
    header = image.header
    if qform:
        image.set_qform(affine if qaffine is None else qaffine, code=1)
    else:
        image.set_qform(None, code=0)
    if sform:
        image.set_sform(affine, code=2)
    else:
        image.set_sform(None, code=0)
    if pixdim is not None:
        zooms = list(header.get_zooms())
        zooms[3] = pixdim
        header.set_zooms(zooms)
    if unit is not None or space is not None:
        header.set_xyzt_units(space or 'mm', unit)
    if toffset is not None:
        header['toffset'] = toffset
    nibabel.save(image, out)
    if slope is not None:
        # The stored values stay as they are; the header says how to scale them.
        header_file = out.replace('.img', '.hdr') if pair else out
        opener = gzip.open if out.endswith('.gz') else open
        with opener(header_file, 'rb') as f:
            data = bytearray(f.read())
        if version == 1:
            struct.pack_into(endian + 'ff', data, 112, slope, inter or 0.0)
        else:
            struct.pack_into(endian + 'dd', data, 176, slope, inter or 0.0)
        with opener(header_file, 'wb') as f:
            f.write(data)


def analyze(out, scale=None, inter=None, gl=None, cal=None, origin=None, mat=None, shape=(5, 4, 3),
            dtype='int16', nan=False, zooms=None, matfile=None, compressed=False, datatype=None):
    """An Analyze 7.5 pair by nibabel; with scale, SPM's scale factor in
    funused1 (the field NIfTI-1 made scl_slope), with inter its intercept
    in funused2; gl and cal, (min, max) pairs, the recorded ranges of the
    stored (glmin, glmax) and the scaled values (cal_min, cal_max); origin,
    SPM's originator (the 1-based voxel of the origin); mat, an affine that
    nibabel's SPM99 writer keeps in a .mat file beside the pair (a .mat.gz
    beside a .hdr.gz); dtype and nan, the stored type and NaN in every
    seventh value (floating point); zooms, voxel sizes as stored (pixdim,
    negative ones too); matfile, variables that scipy writes into the .mat
    file (MATLAB 5, compressed or not); datatype, a data type code written
    over the header's."""
    import nibabel
    values = ramp(shape, dtype, -3000, 3000) if numpy.dtype(dtype).kind in 'iu' else ramp(shape, dtype)
    if nan:
        values.reshape(-1)[::7] = numpy.nan
    if mat is not None:
        nibabel.Spm99AnalyzeImage(values, mat).to_filename(out)
    else:
        nibabel.save(nibabel.AnalyzeImage(values, numpy.diag([1.5, 2.0, 2.5, 1.0])), out)
    if matfile is not None:
        import scipy.io
        scipy.io.savemat(out[:-4] + '.mat', matfile, format='5', do_compression=compressed)
    if out.endswith('.gz'):
        return
    with open(out, 'r+b') as f:
        if zooms is not None:
            f.seek(80)
            f.write(struct.pack('<3f', *zooms))
        if datatype is not None:
            f.seek(70)
            f.write(struct.pack('<h', datatype))
        if origin is not None:
            f.seek(253)
            f.write(struct.pack('<3h', *origin))
        if scale is not None:
            f.seek(112)
            f.write(struct.pack('<ff', scale, inter or 0.0))
        if cal is not None:
            f.seek(124)
            f.write(struct.pack('<ff', cal[1], cal[0]))
        if gl is not None:
            f.seek(140)
            f.write(struct.pack('<ii', gl[1], gl[0]))


def rotation(angles, spacing, origin):
    """An affine of rotations about x, y and z (radians) times the spacing."""
    a, b, c = angles
    x = numpy.array([[1, 0, 0], [0, numpy.cos(a), -numpy.sin(a)], [0, numpy.sin(a), numpy.cos(a)]])
    y = numpy.array([[numpy.cos(b), 0, numpy.sin(b)], [0, 1, 0], [-numpy.sin(b), 0, numpy.cos(b)]])
    z = numpy.array([[numpy.cos(c), -numpy.sin(c), 0], [numpy.sin(c), numpy.cos(c), 0], [0, 0, 1]])
    affine = numpy.eye(4)
    affine[:3, :3] = z @ y @ x @ numpy.diag(spacing)
    affine[:3, 3] = origin
    return affine


# ---- DICOM by pydicom, natively encoded.
def dcm(out, bits=16, stored=None, signed=0, samples=1, frames=1, planar=0, rows=6, columns=5,
        syntax='explicit', photometric=None, slope=None, intercept=None, position=(-10.5, 20.25, 3.0),
        series=None, instance=1, modality='MR', values=None, extra=None, lut=None, tilt=None):
    from pydicom.dataset import Dataset, FileMetaDataset
    from pydicom.uid import (ExplicitVRLittleEndian, ImplicitVRLittleEndian, ExplicitVRBigEndian,
                             DeflatedExplicitVRLittleEndian, generate_uid)
    stored = stored or bits
    photometric = photometric or ('RGB' if samples == 3 else 'MONOCHROME2')
    uid = {'explicit': ExplicitVRLittleEndian, 'implicit': ImplicitVRLittleEndian, 'big': ExplicitVRBigEndian,
           'deflate': DeflatedExplicitVRLittleEndian}[syntax]
    count = frames * rows * columns * samples
    if values is None:
        if bits == 1:
            raw = ramp((count,), 'uint8', 0, 1)
        else:
            low, high = (-(1 << (stored - 1)), (1 << (stored - 1)) - 1) if signed else (0, (1 << stored) - 1)
            if photometric.startswith('YBR') or samples == 3 and bits == 8:
                low, high = 0, 255
            raw = ramp((count,), 'int64', low, high)
    else:
        raw = numpy.asarray(values, dtype=numpy.int64).flatten()
    if bits == 1:
        packed = numpy.packbits(raw.astype(numpy.uint8), bitorder='little').tobytes()
    else:
        raw = numpy.where(raw < 0, raw + (1 << bits), raw)
        pixels = raw.astype({8: numpy.uint8, 16: numpy.uint16, 32: numpy.uint32}[bits])
        if samples == 3 and planar == 1:
            pixels = pixels.reshape(frames, rows * columns, 3).transpose(0, 2, 1).copy()
        packed = pixels.astype(pixels.dtype.newbyteorder('>' if uid == ExplicitVRBigEndian else '<')).tobytes()
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = {'MR': '1.2.840.10008.5.1.4.1.1.4', 'CT': '1.2.840.10008.5.1.4.1.1.2',
                                    'US': '1.2.840.10008.5.1.4.1.1.3.1'}[modality]
    meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.2.1125.98.%d.%d' % (zlib.crc32(out.encode()), instance)
    meta.TransferSyntaxUID = uid
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = uid != ExplicitVRBigEndian
    ds.is_implicit_VR = uid == ImplicitVRLittleEndian
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    base = '1.2.826.0.1.3680043.2.1125.98.%d' % zlib.crc32((series or out).encode())
    ds.SeriesInstanceUID = base + '.1'
    ds.StudyInstanceUID = base + '.2'
    ds.FrameOfReferenceUID = base + '.3'
    ds.Modality = modality
    ds.PatientName = 'Corpus^Test'
    ds.SeriesDescription = 'corpus'
    ds.InstanceNumber = instance
    ds.Rows, ds.Columns = rows, columns
    ds.SamplesPerPixel = samples
    ds.PhotometricInterpretation = photometric
    if samples > 1:
        ds.PlanarConfiguration = planar
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = bits, stored, stored - 1, signed
    ds.PixelSpacing = [0.75, 0.5]
    ds.SliceThickness = 2.0
    if position is not None:
        ds.ImagePositionPatient = list(position)
        ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    if frames > 1:
        ds.NumberOfFrames = frames
    if slope is not None or intercept is not None:
        ds.RescaleSlope = slope if slope is not None else '1'
        ds.RescaleIntercept = intercept if intercept is not None else '0'
        ds.RescaleType = 'US' if modality == 'MR' else 'HU'
    if lut is not None:
        # A Modality LUT Sequence of (first mapped value, entries, bits).
        first, entries, depth = lut
        item = Dataset()
        item.LUTDescriptor = [len(entries) % 65536, first, depth]
        item.ModalityLUTType = 'US'
        item.LUTData = list(entries)
        item['LUTData'].VR = 'US'
        ds.ModalityLUTSequence = [item]
    if tilt is not None:
        ds.GantryDetectorTilt = tilt
    for name, value in (extra or {}).items():
        setattr(ds, name, value)
    ds.PixelData = packed + (b'\0' if len(packed) % 2 else b'')
    ds['PixelData'].VR = 'OB' if bits <= 8 else 'OW'
    ds.save_as(out, write_like_original=False)


def series(folder, slices=4, **options):
    os.makedirs(folder, exist_ok=True)
    slopes = options.pop('slopes', None)
    intercepts = options.pop('intercepts', None)
    # A CT series of gantry tilt (degrees): each slice shifted along y by the
    # tilt, the slices' orientation untilted, as scanners write them.
    tilt = options.pop('gantry_tilt', None)
    shift = math.tan(math.radians(tilt)) * 2.0 if tilt else 0.0
    for k in range(slices):
        extra = dict(options)
        if slopes:
            extra['slope'] = slopes[k]
        if intercepts:
            extra['intercept'] = intercepts[k]
        if tilt:
            extra['tilt'] = tilt
        dcm(os.path.join(folder, 'slice%02d.dcm' % k), position=(-10.5, 20.25 + shift * k, 3.0 + 2.0 * k),
            series=folder, instance=k + 1, **extra)


def dynamic(folder, slices=2, times=3, trigger=None, temporal=True, acquisition=None, numbered=False, rise=100):
    """A dynamic series of times time points of slices each, files named in
    no time order, values rising by rise per time point: timed by Trigger
    Time (ms, trigger apart), by Acquisition Date and Time (acquisition:
    the date, the first time "HHMMSS" and the seconds between the points,
    running on past midnight under the one date), by the Temporal Position
    Identifier alone, or not at all; with temporal, each file has its
    Temporal Position Identifier, with numbered its Acquisition Number."""
    os.makedirs(folder, exist_ok=True)
    for t in range(times):
        for k in range(slices):
            extra = {'TemporalPositionIdentifier': t + 1, 'NumberOfTemporalPositions': times} if temporal else {}
            if trigger is not None:
                extra['TriggerTime'] = '%g' % (trigger * t)
            if acquisition is not None:
                date, first, step = acquisition
                clock = (int(first[0:2]) * 3600 + int(first[2:4]) * 60 + int(first[4:6]) + step * t) % 86400
                extra['AcquisitionDate'] = date
                extra['AcquisitionTime'] = '%02d%02d%02d' % (clock // 3600, clock // 60 % 60, clock % 60)
            if numbered:
                extra['AcquisitionNumber'] = t + 1
            instance = 1 + k + slices * t
            dcm(os.path.join(folder, 'image%02d.dcm' % ((instance * 7) % (slices * times))),
                position=(-10.5, 20.25, 3.0 + 2.0 * k), series=folder, instance=instance, extra=extra,
                values=ramp((6 * 5,), 'int64', 0, 4095) + rise * t)


def echoes(folder, slices=3, count=2, rise=100):
    """A multi-echo MR series as scanners write it: slices at each of count
    echoes (Echo Numbers from 1, Echo Times 10 ms apart) under one Series
    Instance UID, without a Temporal Position Identifier, values rising by
    rise per echo."""
    os.makedirs(folder, exist_ok=True)
    for e in range(count):
        for k in range(slices):
            dcm(os.path.join(folder, 'echo%d_slice%02d.dcm' % (e + 1, k)), position=(-10.5, 20.25, 3.0 + 2.0 * k),
                series=folder, instance=1 + k + slices * e, extra={'EchoNumbers': e + 1, 'EchoTime': 10 * (e + 1)},
                values=ramp((6 * 5,), 'int64', 0, 4095) + rise * e)


def cine(out, frames=10, frame_time=40, rise=10):
    """An ultrasound cine: a multi-frame image of frames frames without
    positions, frame_time ms apart (Frame Time; none where it is None),
    values rising by rise per frame."""
    extra = {'FrameTime': frame_time, 'FrameIncrementPointer': 0x00181063} if frame_time else {}
    dcm(out, frames=frames, modality='US', position=None, extra=extra,
        values=numpy.concatenate([ramp((6 * 5,), 'int64', 0, 2000) + rise * f for f in range(frames)]))


def enhanced(out, modality='MR', slices=3, times=1, descending=False, slopes=None, intercepts=None, gaps=None,
             shared_rescale=None, temporal_index=True, time_dimension=True, orientation=(1, 0, 0, 0, 1, 0),
             syntax='explicit', frame_times=True, frame_time_step=2.5):
    """An enhanced CT or MR image of slices x times frames by the standard's
    multi-frame functional groups: Pixel Measures and Plane Orientation
    shared, Plane Position, Frame Content (Temporal Position Index,
    Dimension Index Values, Frame Acquisition DateTime frame_time_step s
    apart, backwards where it is negative) and
    Pixel Value Transformation per frame (slopes and intercepts per frame,
    else shared_rescale in the shared groups). Frames in time, then
    position order (descending: from the last slice); gaps: the distances
    between slices (2 mm), along the normal of the orientation (the Image
    Orientation (Patient) of every frame: axial by default); without
    temporal_index, the time points are told by the Dimension Index Values
    alone, without time_dimension by the Frame Acquisition DateTimes alone,
    and without frame_times too not at all. syntax: the transfer syntax, as
    dcm() names them."""
    from pydicom.dataset import Dataset, FileMetaDataset
    from pydicom.tag import Tag
    from pydicom.uid import (ExplicitVRLittleEndian, ImplicitVRLittleEndian, ExplicitVRBigEndian,
                             DeflatedExplicitVRLittleEndian)
    uid = {'explicit': ExplicitVRLittleEndian, 'implicit': ImplicitVRLittleEndian, 'big': ExplicitVRBigEndian,
           'deflate': DeflatedExplicitVRLittleEndian}[syntax]
    rows, columns = 6, 5
    count = slices * times
    signed = modality == 'CT'
    stored = ramp((count, rows, columns), 'int64', -2000 if signed else 0, 2000 if signed else 4095)
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = {'MR': '1.2.840.10008.5.1.4.1.1.4.1', 'CT': '1.2.840.10008.5.1.4.1.1.2.1'}[modality]
    meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.2.1125.97.%d' % zlib.crc32(out.encode())
    meta.TransferSyntaxUID = uid
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = uid != ExplicitVRBigEndian, uid == ImplicitVRLittleEndian
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    base = '1.2.826.0.1.3680043.2.1125.97.%d' % zlib.crc32(out.encode())
    ds.SeriesInstanceUID, ds.StudyInstanceUID, ds.FrameOfReferenceUID = base + '.1', base + '.2', base + '.3'
    ds.Modality = modality
    ds.PatientName = 'Corpus^Enhanced'
    ds.ImageType = ['ORIGINAL', 'PRIMARY', 'VOLUME', 'NONE']
    ds.ContentDate, ds.ContentTime = '20260101', '120000'
    ds.AcquisitionDateTime = '20260101110000'
    ds.InstanceNumber = 1
    ds.Rows, ds.Columns = rows, columns
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME2'
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, int(signed)
    ds.NumberOfFrames = count
    dimensions = []
    for pointer, group in ((0x00209128, 0x00209111), (0x00200032, 0x00209113)) if times > 1 and time_dimension \
            else ((0x00200032, 0x00209113),):
        item = Dataset()
        item.DimensionIndexPointer = Tag(pointer)
        item.FunctionalGroupPointer = Tag(group)
        dimensions.append(item)
    ds.DimensionIndexSequence = dimensions
    shared = Dataset()
    measures = Dataset()
    measures.PixelSpacing = [0.75, 0.5]
    measures.SliceThickness = 2.0
    shared.PixelMeasuresSequence = [measures]
    plane = Dataset()
    plane.ImageOrientationPatient = list(orientation)
    shared.PlaneOrientationSequence = [plane]
    normal = numpy.cross(numpy.array(orientation[:3], float), numpy.array(orientation[3:], float))
    if shared_rescale is not None:
        transformation = Dataset()
        transformation.RescaleSlope, transformation.RescaleIntercept = shared_rescale
        transformation.RescaleType = 'HU' if modality == 'CT' else 'US'
        shared.PixelValueTransformationSequence = [transformation]
    ds.SharedFunctionalGroupsSequence = [shared]
    distances = numpy.concatenate([[0.0], numpy.cumsum(gaps if gaps else [2.0] * (slices - 1))])
    frames = []
    for t in range(times):
        for z in range(slices):
            k = slices - 1 - z if descending else z
            item = Dataset()
            position = Dataset()
            position.ImagePositionPatient = [float(v) for v in numpy.array([-10.5, 20.25, 3.0]) + normal * distances[k]]
            item.PlanePositionSequence = [position]
            content = Dataset()
            if times > 1:
                if temporal_index:
                    content.TemporalPositionIndex = t + 1
                content.DimensionIndexValues = [t + 1, k + 1] if time_dimension else [k + 1]
            else:
                content.DimensionIndexValues = [k + 1]
            if frame_times:
                seconds = max(0.0, -frame_time_step * (times - 1)) + frame_time_step * t
                content.FrameAcquisitionDateTime = '2026010111%02d%02d.%06d' % (
                    seconds // 60, seconds % 60, round(seconds % 1 * 1e6))
            item.FrameContentSequence = [content]
            if slopes is not None:
                transformation = Dataset()
                i = len(frames)
                transformation.RescaleSlope, transformation.RescaleIntercept = slopes[i], intercepts[i]
                transformation.RescaleType = 'HU' if modality == 'CT' else 'US'
                item.PixelValueTransformationSequence = [transformation]
            frames.append(item)
    ds.PerFrameFunctionalGroupsSequence = frames
    raw = numpy.where(stored < 0, stored + 65536, stored).astype('>u2' if uid == ExplicitVRBigEndian else '<u2')
    ds.PixelData = raw.tobytes()
    ds['PixelData'].VR = 'OW'
    ds.save_as(out, write_like_original=False)


def run(name, maker):
    out = os.path.join(D, name)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    if maker.startswith('py:'):
        exec(maker[3:].strip(), globals(), {'OUT': out})
    else:
        done = subprocess.run(['/bin/sh', '-c', maker], env=dict(os.environ, OUT=out, D=D), cwd=D,
                              capture_output=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError('exit %d: %s' % (done.returncode, done.stderr.decode(errors='replace').strip()))
    if not os.path.exists(out):
        raise RuntimeError('no file was made')


def main():
    for line in sys.stdin:
        name, maker = line.rstrip('\n').split('\t', 1)
        try:
            run(name, maker)
            print('made', name)
        except Exception as error:
            print('failed %s: %s' % (name, str(error).replace('\n', ' ')))
        sys.stdout.flush()


if __name__ == '__main__':
    main()
