# Statistics of image regions with numpy (float64), the reference of the
# statistics calculator's tests.
#
# Arguments: one region set each, "image|kind|path|ignorezero|scales":
#   kind  whole (one region, label 1), labels (one region per value of the
#         label image at path), mask (label 1 where the image at path is not
#         0) or voxels (label 1: the voxel numbers listed in the text file at
#         path, x fastest)
#   ignorezero  1 leaves out the voxels whose image value is 0
#   scales  comma-separated factors the image values are multiplied by
# Output per region set (numbered from 0), scale and label, three lines:
#   R set scale label N min max minx miny minz maxx maxy maxz mean median
#     variance std rms skewness kurtosis uniformity entropy mpp upp
#   E set scale label <101 histogram edges>
#   C set scale label <100 histogram counts>
# (mpp and upp are nan when no value is above 0).
import sys

import nibabel as nib
import numpy as np

images = {}


def load(path):
    if path not in images:
        data = nib.load(path)
        images[path] = (np.asarray(data.dataobj).astype(np.float64).ravel(order='F'), data.shape)
    return images[path]


def text(x):
    return repr(float(x))


out = []
for number, spec in enumerate(sys.argv[1:]):
    image_path, kind, path, ignore_zero, scales = spec.split('|')
    image, shape = load(image_path)
    if kind == 'whole':
        labels = np.ones(image.size, dtype=np.int64)
    elif kind == 'labels':
        labels = load(path)[0].astype(np.int64)
    elif kind == 'mask':
        labels = np.where(load(path)[0] != 0, 1, -1)
    else:
        labels = -np.ones(image.size, dtype=np.int64)
        labels[np.loadtxt(path, dtype=np.int64, ndmin=1)] = 1
    keep = labels >= 0
    if ignore_zero == '1':
        keep &= image != 0
    index = np.nonzero(keep)[0]
    index = index[np.argsort(labels[index], kind='stable')]
    present, starts = np.unique(labels[index], return_index=True)
    ends = list(starts[1:]) + [index.size]
    for scale in [int(s) for s in scales.split(',')]:
        for label, start, end in zip(present, starts, ends):
            voxels = index[start:end]
            v = image[voxels] * scale
            n = v.size
            where_min = np.unravel_index(voxels[np.argmin(v)], shape, order='F')
            where_max = np.unravel_index(voxels[np.argmax(v)], shape, order='F')
            mean = v.mean()
            variance = v.var(ddof=1) if n > 1 else 0.0
            d = v - mean
            d2 = d * d
            m2 = d2.mean()
            m3 = (d2 * d).mean()
            m4 = (d2 * d2).mean()
            skewness = m3 / m2 ** 1.5 if m2 > 0 else 0.0
            kurtosis = m4 / m2 ** 2 if m2 > 0 else 0.0
            counts, edges = np.histogram(v, bins=100)
            p = counts[counts > 0] / n
            positive = v[v > 0]
            mpp = upp = float('nan')
            if positive.size:
                mpp = positive.mean()
                positive_counts, _ = np.histogram(positive, bins=edges)
                pp = positive_counts[positive_counts > 0] / positive.size
                upp = (pp ** 2).sum()
            head = [str(number), str(scale), str(label)]
            out.append(' '.join(['R'] + head + [str(n), text(v.min()), text(v.max())] +
                                [str(i) for i in where_min] + [str(i) for i in where_max] +
                                [text(x) for x in (mean, np.median(v), variance, np.sqrt(variance),
                                                   np.sqrt(np.mean(v * v)), skewness, kurtosis, (p ** 2).sum(),
                                                   -(p * np.log2(p)).sum(), mpp, upp)]))
            out.append(' '.join(['E'] + head + [text(e) for e in edges]))
            out.append(' '.join(['C'] + head + [str(c) for c in counts]))
print('\n'.join(out))
