#!/usr/bin/python3
"""Side-by-side wall times of the multi-modal algorithm libraries and Debian's plastimatch.

Whole processes on one head pair, interleaved (every sitting runs each case once, in turn), with the
same CPU pinning and the same ITK thread count for every program; prints the medians as a Markdown
table, with the mapping errors against the known move and the machine's load. Not run by CI:

    Modules/CoregisAlgorithms/benchmarks/crgMultiModalSideBySide.py --build build \\
        [--baseline /work/main/build/lib] [--cpus 8-11] [--threads 4] [--sittings 3] [--size full|256]

The pair is the Colin27 head of mricron-data at full size (181 x 217 x 181, 1 mm), or centred in a
256^3 grid (--size 256), and a copy of it moved by its header (0.08 rad about z, (6, -5, 3) mm), made
with nibabel as the user's guide makes its example files. plastimatch registers with ITK's regular-step
gradient descent and Mattes mutual information over the same pyramid (4, 2, 1). --baseline names the
library folder of another build (today's), whose libraries run beside this build's.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import nibabel as nib
import numpy as np

HEAD = '/usr/share/mricron/templates/ch2.nii.gz'
PREFIX = 'crgx-0-14_VREX_'
# The projects' own runs and their plastimatch counterparts (xform of plastimatch, or None).
PROJECT_CASES = [('MultiModal_affine_default', 'affine'), ('MultiModal_translation_default', 'translation'),
                 ('MultiModal_rigid_default', None), ('MultiModal_rigid_headNeck', None),
                 ('MultiModal_rigid_slabbedHead', None)]
# x and y of RAS and of ITK's LPS point the other way.
FLIP = np.diag([-1.0, -1.0, 1.0, 1.0])


def make_pair(folder, size):
    head = nib.load(HEAD)
    data, affine = np.asarray(head.dataobj), head.affine
    if size == '256':
        padded = np.zeros((256, 256, 256), data.dtype)
        o = [(256 - n) // 2 for n in data.shape]
        padded[o[0]:o[0] + data.shape[0], o[1]:o[1] + data.shape[1], o[2]:o[2] + data.shape[2]] = data
        data, affine = padded, affine.copy()
        affine[:3, 3] -= affine[:3, :3] @ np.array(o, float)
    c, s = np.cos(0.08), np.sin(0.08)
    move = np.array([[c, -s, 0, 6], [s, c, 0, -5], [0, 0, 1, 3], [0, 0, 0, 1]])
    fixed, moving = os.path.join(folder, 'head.nii.gz'), os.path.join(folder, 'moved-head.nii.gz')
    nib.save(nib.Nifti1Image(data, affine), fixed)
    nib.save(nib.Nifti1Image(data, move @ affine), moving)
    # Error points: every 8th voxel of the head (value above 10), in LPS millimetres.
    ijk = np.argwhere(data[::8, ::8, ::8] > 10) * 8
    points = (FLIP @ affine @ np.c_[ijk, np.ones(len(ijk))].T)[:3].T
    truth = FLIP @ move @ FLIP  # fixed (target) LPS point -> moving LPS point
    return fixed, moving, points, truth


def plastimatch_command(folder, fixed, moving, xform):
    path = os.path.join(folder, f'plastimatch-{xform}.txt')
    with open(path, 'w') as f:
        f.write(f'[GLOBAL]\nfixed={fixed}\nmoving={moving}\nxform_out={folder}/plastimatch-{xform}-out.txt\n\n'
                f'[STAGE]\nxform={xform}\noptim=rsg\nimpl=itk\nmetric=mi\nmax_its=200\nres=4 4 4\n\n'
                '[STAGE]\nres=2 2 2\n\n[STAGE]\nres=1 1 1\n')
    return ['plastimatch', 'register', path], f'{folder}/plastimatch-{xform}-out.txt'


def read_plastimatch(path):
    values = {}
    with open(path) as f:
        for line in f:
            if ':' in line:
                key, text = line.split(':', 1)
                values[key.strip()] = text.split()
    kind, p = values['Transform'][0], [float(v) for v in values['Parameters']]
    if kind.startswith('TranslationTransform'):
        return np.eye(3), np.array(p)
    m, t = np.array(p[:9]).reshape(3, 3), np.array(p[9:12])
    centre = np.array([float(v) for v in values.get('FixedParameters', ['0', '0', '0'])])
    return m, t + centre - m @ centre


def read_project(path):
    v = [float(x) for x in open(path).read().split()]
    return np.array(v[:9]).reshape(3, 3), np.array(v[9:12])


def errors(matrix, offset, points, truth):
    mapped = points @ matrix.T + offset
    expected = points @ truth[:3, :3].T + truth[:3, 3]
    d = np.linalg.norm(mapped - expected, axis=1)
    return d.mean(), d.max()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', required=True, help='build folder of this tree')
    parser.add_argument('--baseline', help='library folder of another build, run beside this one')
    parser.add_argument('--cpus', default='8-11', help='CPUs of taskset for every run')
    parser.add_argument('--threads', type=int, default=4, help='ITK threads of every run')
    parser.add_argument('--sittings', type=int, default=3)
    parser.add_argument('--size', choices=['full', '256'], default='full')
    parser.add_argument('--only', help='comma-separated substrings: run only the matching cases')
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    runner = os.path.join(build, 'benchmarks', 'crgMultiModalRegistrationRun')
    folder = tempfile.mkdtemp(prefix='crg-side-by-side-')
    fixed, moving, points, truth = make_pair(folder, args.size)
    env = dict(os.environ, ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=str(args.threads),
               LD_LIBRARY_PATH=os.path.join(build, 'lib'))

    cases = []  # (name, command, result file, reader)
    for library, xform in PROJECT_CASES:
        builds = [('', os.path.join(build, 'lib'))]
        if args.baseline:
            builds.append((' (baseline)', os.path.abspath(args.baseline)))
        for suffix, libs in builds:
            out = os.path.join(folder, f'{library}{suffix.strip(" ()")}.txt')
            cases.append((library + suffix, [runner, os.path.join(libs, PREFIX + library + '.so'), moving, fixed, out],
                          out, read_project))
        if xform:
            command, out = plastimatch_command(folder, fixed, moving, xform)
            cases.append((f'plastimatch {xform}', command, out, read_plastimatch))
    if args.only:
        keys = args.only.split(',')
        cases = [c for c in cases if any(k in c[0] for k in keys)]

    walls = {c[0]: [] for c in cases}
    errs = {}
    loads = []
    for sitting in range(args.sittings):
        for name, command, out, reader in cases:
            loads.append(os.getloadavg()[0])
            start = time.monotonic()
            done = subprocess.run(['taskset', '-c', args.cpus] + command, env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
            wall = time.monotonic() - start
            if done.returncode != 0:
                sys.exit(f'{name} failed: {done.stderr[-2000:]}')
            walls[name].append(wall)
            errs[name] = errors(*reader(out), points, truth)
            print(f'sitting {sitting + 1}: {name}: {wall:.2f} s', file=sys.stderr, flush=True)

    shape = nib.load(fixed).shape
    print(f'Pair: Colin27 {shape[0]} x {shape[1]} x {shape[2]} at 1 mm and its moved copy; '
          f'{args.sittings} interleaved sittings, taskset -c {args.cpus}, {args.threads} ITK threads; '
          f'load average (1 min) {min(loads):.1f} to {max(loads):.1f}, on {os.cpu_count()} CPUs.\n')
    print('| run | median wall (s) | min - max (s) | mean / max error (mm) |')
    print('|---|---|---|---|')
    for name, values in walls.items():
        mean, worst = errs[name]
        print(f'| {name} | {statistics.median(values):.2f} | {min(values):.2f} - {max(values):.2f} | '
              f'{mean:.3f} / {worst:.3f} |')


if __name__ == '__main__':
    main()
