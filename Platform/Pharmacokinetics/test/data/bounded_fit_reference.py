"""Reference fits for the bounded pharmacokinetic fits.

Makes synthetic tissue curves (standard Tofts, extended Tofts, two-compartment
exchange) from a population arterial input function (Parker et al. 2006, bolus
at 30 s) on a 2 s grid over 5 minutes, with Gaussian noise, and fits each with
scipy.optimize.least_squares(method="trf") under bounds from given starts.

The models are written here in plain numpy, independently of the library: the
AIF is taken as linear between its samples and convolved with each exponential
exactly, segment by segment; the two-compartment exchange impulse response
comes from numpy's eigen-decomposition of the compartment matrix.

The noisy curves are rounded to 12 significant digits before they are
fitted, so that the written curves are exactly the ones fitted.

Output (bounded_fit_reference.txt next to this script is its output, kept in
the repository so that the tests do not depend on the numpy, scipy and BLAS
of the machine), one record per line, numbers in repr form:
  grid <t...>
  aif <c...>
  curve <index> <c...>
  case <model> <noise> <start kind> <constraints> | truth | start |
       curve index | reference parameters | reference objective |
       standard errors
"constraints" is "box" (hard bounds), "defaults" (the factories' bounds and
sum of volume fractions <= 1, the latter by a fit on the face where it holds
with equality when the bounded minimum breaks it) or
"soft" (box bounds with a penalty zone of width 0.001 in front of each, the
penalty -ln(d/w) as a further residual; the objective includes it).
"""
import multiprocessing
import os
import sys

# One BLAS thread per process: with more, the split of the sums depends on
# the machine's load and the fits change in their last digits.
os.environ["OPENBLAS_NUM_THREADS"] = "1"
os.environ["OMP_NUM_THREADS"] = "1"

import numpy as np
from scipy.optimize import least_squares

GRID = np.arange(0.0, 300.0 + 1e-9, 2.0)


def parker_aif(t_seconds, delay=30.0):
    t = (t_seconds - delay) / 60.0
    a1, a2, t1, t2, s1, s2 = 0.809, 0.330, 0.17046, 0.365, 0.0563, 0.132
    alpha, beta, s, tau = 1.050, 0.1685, 38.078, 0.483
    c = (a1 / (s1 * np.sqrt(2 * np.pi)) * np.exp(-((t - t1) ** 2) / (2 * s1 ** 2))
         + a2 / (s2 * np.sqrt(2 * np.pi)) * np.exp(-((t - t2) ** 2) / (2 * s2 ** 2))
         + alpha * np.exp(-beta * t) / (1.0 + np.exp(-s * (t - tau))))
    return np.where(t < 0.0, 0.0, c)


AIF = parker_aif(GRID)
# ELAPSED[k - 1, i] = t[k] - t[i + 1] for the segments before t[k]
ELAPSED = GRID[1:, None] - GRID[None, 1:]
LATER = ELAPSED >= 0.0


def convolve_exponential(rate):
    """(AIF * exp(-rate t))(GRID) for the piecewise-linear AIF, rate in 1/s."""
    t = GRID
    d = np.diff(t)
    a = AIF[:-1]
    b = np.diff(AIF) / d
    x = rate * d
    small = np.abs(x) < 1e-6
    safe = np.where(small, 1.0, rate)
    one_minus = -np.expm1(-x)
    seg = np.where(small, a * d + b * d * d / 2.0,
                   a * one_minus / safe + b * (d - one_minus / safe) / safe)
    # segment i (ending at t[i+1]) contributes to every t[k] with k > i
    return np.concatenate([[0.0], np.where(LATER, np.exp(-rate * np.where(LATER, ELAPSED, 0.0)), 0.0) @ seg])


def tofts(p):
    ktrans, ve = p[0] / 60.0, p[1]
    return ktrans * convolve_exponential(ktrans / ve)


def extended_tofts(p):
    return tofts(p[:2]) + p[2] * AIF


def two_compartment_exchange(p):
    f, ps, ve, vp = p[0] / 60.0, p[1] / 60.0, p[2], p[3]
    m = np.array([[-(f + ps) / vp, ps / vp], [ps / ve, -ps / ve]])
    values, vectors = np.linalg.eig(m)
    source = np.linalg.solve(vectors, np.array([f / vp, 0.0]))
    weights = np.array([vp, ve]) @ vectors
    out = np.zeros_like(GRID)
    for k in range(2):
        coefficient = np.real(weights[k] * source[k])
        if coefficient != 0.0:
            out += coefficient * convolve_exponential(-np.real(values[k]))
    return out


MODELS = {
    "tofts": (tofts, [[0.05, 0.1], [0.25, 0.4], [0.6, 0.3], [0.002, 0.3]],
              ([0.0, 0.0], [2.0, 1.0]), ([0.0, 0.0], [np.inf, 1.0]),
              [0.8, 0.7], [0.1, 0.2]),
    "extended_tofts": (extended_tofts,
                       [[k, v, p] for k in (0.1, 0.5) for v in (0.2, 0.5) for p in (0.0, 0.002, 0.05)],
                       ([0.0, 0.0, 0.0], [2.0, 1.0, 0.5]), ([0.0, 0.0, 0.0], [np.inf, 1.0, 1.0]),
                       [0.8, 0.7, 0.2], [0.1, 0.2, 0.05]),
    "two_compartment_exchange": (two_compartment_exchange,
                                 [[f, ps, 0.3, v] for f in (0.3, 1.0) for ps in (0.0, 0.005, 0.1)
                                  for v in (0.03, 0.1)],
                                 ([0.0, 0.0, 0.0, 0.0], [2.0, 1.0, 1.0, 0.5]),
                                 ([0.0, 0.0, 0.0, 0.0], [np.inf, np.inf, 1.0, 1.0]),
                                 [1.5, 0.3, 0.5, 0.2], [0.5, 0.1, 0.2, 0.05]),
}
# The factories' defaults also keep the two volume fractions' sum <= 1.
FRACTIONS = {"extended_tofts": (1, 2), "two_compartment_exchange": (2, 3)}
NOISE = (0.005, 0.03)
WIDTH = 0.001


def soft_penalties(p, bounds):
    lower, upper = bounds
    out = []
    for j in range(len(p)):
        for barrier, distance in ((lower[j], p[j] - lower[j]), (upper[j], upper[j] - p[j])):
            if not np.isfinite(barrier):
                continue
            out.append(-np.log(distance / WIDTH) if distance < WIDTH else 0.0)
    return np.array(out)


def fit(model, curve, start, bounds, soft, fractions=None):
    """The bounded fit; with fractions (i, j) also p_i + p_j <= 1: where the
    bounded minimum breaks that, the fit on the face p_j = 1 - p_i."""
    def residuals(p):
        r = curve - model(p)
        if soft:
            r = np.concatenate([r, soft_penalties(p, bounds)])
        return r

    def solve(function, x0, lower, upper):
        result = least_squares(function, x0, bounds=(lower, upper), method="trf", x_scale="jac",
                               ftol=1e-12, xtol=1e-12, gtol=1e-12, max_nfev=20000)
        return result.x, float(np.sum(result.fun ** 2))

    p, objective = solve(residuals, start, *bounds)
    if fractions is None or p[fractions[0]] + p[fractions[1]] <= 1.0:
        return p, objective
    i, j = fractions
    keep = [k for k in range(len(p)) if k != j]

    def full(q):
        x = np.empty(len(p))
        x[keep] = q
        x[j] = 1.0 - x[i]
        return x

    lower = np.array(bounds[0], dtype=float)[keep]
    upper = np.array(bounds[1], dtype=float)[keep]
    upper[keep.index(i)] = 1.0
    q0 = np.clip(np.array(start, dtype=float)[keep], lower, upper)
    q, objective = solve(lambda q: residuals(full(q)), q0, lower, upper)
    return full(q), objective


def standard_errors(model, p, sigma):
    n = len(p)
    jac = np.zeros((len(GRID), n))
    base = model(p)
    for j in range(n):
        h = 1e-7 * max(abs(p[j]), 1e-3)
        q = np.array(p, dtype=float)
        q[j] += h if q[j] - h < 0.0 else -h
        jac[:, j] = (model(q) - base) / (q[j] - p[j])
    return np.sqrt(np.abs(np.diag(sigma ** 2 * np.linalg.pinv(jac.T @ jac))))


def run(job):
    name, truth, noise, index, curve, start_kind, start, constraints, bounds, soft = job
    model = MODELS[name][0]
    fractions = FRACTIONS.get(name) if constraints == "defaults" else None
    p, objective = fit(model, curve, np.array(start, dtype=float), bounds, soft, fractions)
    errors = standard_errors(model, p, noise)
    fields = ["case", name, repr(noise), start_kind, constraints, "|",
              " ".join(repr(float(v)) for v in truth), "|",
              " ".join(repr(float(v)) for v in start), "|",
              str(index), "|",
              " ".join(repr(float(v)) for v in p), "|", repr(objective), "|",
              " ".join(repr(float(v)) for v in errors)]
    return " ".join(fields)


def main():
    rng = np.random.default_rng(20240519)
    jobs = []
    curves = []
    for name, (model, truths, box, defaults, away, factory) in MODELS.items():
        for truth in truths:
            clean = model(np.array(truth, dtype=float))
            for noise in NOISE:
                curve = np.array([float("%.12g" % v) for v in clean + rng.normal(0.0, noise, size=clean.shape)])
                curves.append(curve)
                for start_kind, start in (("away", away), ("factory", factory)):
                    for constraints, bounds, soft in (("box", box, False), ("defaults", defaults, False),
                                                      ("soft", box, True)):
                        jobs.append((name, truth, noise, len(curves) - 1, curve, start_kind, start, constraints, bounds, soft))
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        records = pool.map(run, jobs, chunksize=4)
    print("grid", " ".join(repr(float(v)) for v in GRID))
    print("aif", " ".join(repr(float(v)) for v in AIF))
    for index, curve in enumerate(curves):
        print("curve", index, " ".join(repr(float(v)) for v in curve))
    for record in records:
        print(record)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
