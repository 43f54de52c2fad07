#ifndef VREXBOUNDEDLEASTSQUARES_H
#define VREXBOUNDEDLEASTSQUARES_H

#include <functional>
#include <vector>

namespace vrex
{
namespace detail
{
using DenseVector = std::vector<double>;
// Row-major n x n.
using DenseMatrix = std::vector<double>;

// a'x >= b. A constraint on one parameter (a box side) also names that
// parameter and its bound, so that a point on the bound can be put there
// exactly.
struct LinearInequality
{
  DenseVector a;
  double b = 0.0;
  int single = -1;
  double bound = 0.0;
  // A step of the least-squares solver keeps at least this fraction of the
  // slack it starts from (0: it may reach the constraint), for constraints
  // that are approached through a penalty rising without bound.
  double keep = 0.0;
};

// Minimises 1/2 x'Hx + g'x subject to every a'x >= b, for H symmetric
// positive definite (the dual active-set method of Goldfarb and Idnani,
// with dense solves: the problems here have a handful of variables).
// Returns false when the constraints admit no point or the solve breaks
// down; active receives the constraints that hold with equality.
bool SolveQuadraticProgram(const DenseMatrix& H,
                           const DenseVector& g,
                           const std::vector<LinearInequality>& constraints,
                           DenseVector& x,
                           std::vector<unsigned int>* active = nullptr);

// Least squares min |r(p)|^2 over the region where every constraint holds,
// by Levenberg-Marquardt steps that are themselves constrained: each step
// minimises the damped Gauss-Newton model inside the region (a small
// quadratic program), so a parameter can move onto a bound, along it and
// off it again. Jacobians are forward differences (backward where the
// forward point leaves the region or has non-finite residuals).
struct BoundedLeastSquaresProblem
{
  unsigned int parameters = 0;
  unsigned int residuals = 0;
  // Fills r; false when a residual is not finite.
  std::function<bool(const DenseVector& p, DenseVector& r)> evaluate;
  // The region as linear inequalities (a superset of what allowed accepts:
  // it may include points exactly on barriers that allowed refuses).
  std::vector<LinearInequality> region;
  // The exact test of a point, as the constraint checker computes it.
  std::function<bool(const DenseVector& p)> allowed;
  // Residuals from kinkFrom on are penalties with a kink: 0 outside a zone,
  // rising from 0 inside it (a soft barrier's -ln(d / w) for d < w). When
  // kinkPieces is set, it gives at p for each of them (residuals - kinkFrom
  // of them) a linear piece c + s'(x - p) (offsets c, slopes s row-major)
  // whose squared positive part max(0, c + s'(x - p))^2 models the squared
  // penalty near p on both sides of the kink, up to a constant: its
  // gradient and curvature at p are the squared penalty's (c s its
  // gradient, s s' its curvature inside a zone; c <= 0 before a zone). The
  // steps then see a zone before they enter it and can leave it again,
  // where a difference quotient across the kink would mislead them.
  unsigned int kinkFrom = 0;
  std::function<void(const DenseVector& p, DenseVector& offsets, DenseMatrix& slopes)> kinkPieces;
};

struct BoundedLeastSquaresSettings
{
  unsigned int maxEvaluations = 1000;
  double valueTolerance = 1e-12;
  double parameterTolerance = 1e-12;
  double gradientTolerance = 1e-12;
  double epsilon = 1e-11; // forward-difference step sqrt(epsilon) * |p|
  DenseVector scales;     // sqrt(epsilon) / scale is the step at p = 0
  // The final check counts a step as a descent when it lowers the squared
  // error by more than checkTolerance * error + errorFloor.
  double checkTolerance = 1e-9;
  double errorFloor = 0.0;
};

struct BoundedLeastSquaresResult
{
  DenseVector p;
  // 1..8 as MINPACK's lmdif (1-4 converged, 5 evaluations spent, 6-8
  // tolerances too small), 103 when the last check still found a step
  // that lowers the error and no evaluations were left to follow it.
  int code = 0;
  unsigned int evaluations = 0;
};

// Code of a run that ended where an allowed step still lowers the error.
constexpr int BoundedStopNotAtMinimum = 103;

// p0 must be allowed and have finite residuals.
BoundedLeastSquaresResult SolveBoundedLeastSquares(const BoundedLeastSquaresProblem& problem,
                                                   const DenseVector& p0,
                                                   const BoundedLeastSquaresSettings& settings);

// The point of the region nearest to p0 in the metric sum (s_j (p_j - p0_j))^2,
// with bounds put exactly; false when the region is empty.
bool ProjectOntoRegion(const std::vector<LinearInequality>& region,
                       const DenseVector& p0,
                       const DenseVector& scales,
                       DenseVector& p);
} // namespace detail
} // namespace vrex

#endif
