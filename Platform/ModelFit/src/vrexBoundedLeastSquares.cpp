#include "vrexBoundedLeastSquares.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrex
{
namespace detail
{
namespace
{
constexpr double Machine = std::numeric_limits<double>::epsilon();
// The damping of the Levenberg-Marquardt steps relative to the scaled
// curvature: a nearly undamped step at the floor; beyond the ceiling no
// step is worth taking.
constexpr double LambdaFloor = 1e-12;
constexpr double LambdaCeiling = 1e30;

double Dot(const DenseVector& a, const DenseVector& b)
{
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += a[i] * b[i];
  return sum;
}

// Cholesky factor L (lower, row-major) of a symmetric positive definite
// matrix; false when it is not.
bool Cholesky(const DenseMatrix& H, std::size_t n, DenseMatrix& L)
{
  L.assign(n * n, 0.0);
  for (std::size_t j = 0; j < n; ++j)
  {
    double diagonal = H[j * n + j];
    for (std::size_t k = 0; k < j; ++k)
      diagonal -= L[j * n + k] * L[j * n + k];
    if (!(diagonal > 0.0) || !std::isfinite(diagonal))
      return false;
    const double root = std::sqrt(diagonal);
    L[j * n + j] = root;
    for (std::size_t i = j + 1; i < n; ++i)
    {
      double value = H[i * n + j];
      for (std::size_t k = 0; k < j; ++k)
        value -= L[i * n + k] * L[j * n + k];
      L[i * n + j] = value / root;
    }
  }
  return true;
}

// Solves L L' x = b in place.
void CholeskySolve(const DenseMatrix& L, std::size_t n, DenseVector& b)
{
  for (std::size_t i = 0; i < n; ++i)
  {
    double value = b[i];
    for (std::size_t k = 0; k < i; ++k)
      value -= L[i * n + k] * b[k];
    b[i] = value / L[i * n + i];
  }
  for (std::size_t i = n; i-- > 0;)
  {
    double value = b[i];
    for (std::size_t k = i + 1; k < n; ++k)
      value -= L[k * n + i] * b[k];
    b[i] = value / L[i * n + i];
  }
}

// Gaussian elimination with partial pivoting on a small dense system;
// false when it is singular.
bool SolveDense(DenseMatrix M, std::size_t n, DenseVector& b)
{
  double largest = 0.0;
  for (const double value : M)
    largest = std::max(largest, std::abs(value));
  const double tiny = largest * Machine * 16.0;
  for (std::size_t column = 0; column < n; ++column)
  {
    std::size_t pivot = column;
    for (std::size_t row = column + 1; row < n; ++row)
      if (std::abs(M[row * n + column]) > std::abs(M[pivot * n + column]))
        pivot = row;
    if (!(std::abs(M[pivot * n + column]) > tiny))
      return false;
    if (pivot != column)
    {
      for (std::size_t k = 0; k < n; ++k)
        std::swap(M[pivot * n + k], M[column * n + k]);
      std::swap(b[pivot], b[column]);
    }
    for (std::size_t row = column + 1; row < n; ++row)
    {
      const double factor = M[row * n + column] / M[column * n + column];
      if (factor == 0.0)
        continue;
      for (std::size_t k = column; k < n; ++k)
        M[row * n + k] -= factor * M[column * n + k];
      b[row] -= factor * b[column];
    }
  }
  for (std::size_t row = n; row-- > 0;)
  {
    double value = b[row];
    for (std::size_t k = row + 1; k < n; ++k)
      value -= M[row * n + k] * b[k];
    b[row] = value / M[row * n + row];
  }
  return true;
}

// The slack of a constraint at x and the size below which it counts as 0.
double Slack(const LinearInequality& c, const DenseVector& x)
{
  return Dot(c.a, x) - c.b;
}

double SlackTolerance(const LinearInequality& c, const DenseVector& x)
{
  double size = std::abs(c.b);
  for (std::size_t j = 0; j < x.size(); ++j)
    size += std::abs(c.a[j] * x[j]);
  return 1e-13 * size + std::numeric_limits<double>::min();
}
} // namespace

bool SolveQuadraticProgram(const DenseMatrix& H,
                           const DenseVector& g,
                           const std::vector<LinearInequality>& constraints,
                           DenseVector& x,
                           std::vector<unsigned int>* activeOut)
{
  const std::size_t n = g.size();
  DenseMatrix L;
  if (!Cholesky(H, n, L))
    return false;
  // The unconstrained minimum.
  x = g;
  for (auto& value : x)
    value = -value;
  CholeskySolve(L, n, x);

  std::vector<unsigned int> active;
  DenseVector multipliers;
  const std::size_t limit = 4 * (constraints.size() + n) + 10;
  for (std::size_t round = 0; round < limit; ++round)
  {
    // The most violated constraint, its slack scaled by |a|.
    int chosen = -1;
    double worst = 0.0;
    for (std::size_t i = 0; i < constraints.size(); ++i)
    {
      if (std::find(active.begin(), active.end(), i) != active.end())
        continue;
      const double slack = Slack(constraints[i], x);
      if (slack >= -SlackTolerance(constraints[i], x))
        continue;
      const double scaled = slack / std::sqrt(Dot(constraints[i].a, constraints[i].a));
      if (scaled < worst)
      {
        worst = scaled;
        chosen = static_cast<int>(i);
      }
    }
    if (chosen < 0)
    {
      if (activeOut)
        *activeOut = active;
      return true;
    }
    const LinearInequality& added = constraints[static_cast<std::size_t>(chosen)];
    DenseVector unconstrained = added.a;
    CholeskySolve(L, n, unconstrained);
    const double reference = Dot(added.a, unconstrained);
    double addedMultiplier = 0.0;
    const std::size_t partialSteps = active.size() + 1;
    bool entered = false;
    for (std::size_t partial = 0; partial <= partialSteps && !entered; ++partial)
    {
      // Raising the multiplier of the added constraint by t moves x by
      // t z and the active multipliers by t r:
      //   [H  -A'] [z]   [a]
      //   [A   0 ] [r] = [0]
      const std::size_t k = n + active.size();
      DenseMatrix M(k * k, 0.0);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
          M[i * k + j] = H[i * n + j];
      for (std::size_t w = 0; w < active.size(); ++w)
        for (std::size_t j = 0; j < n; ++j)
        {
          M[j * k + n + w] = -constraints[active[w]].a[j];
          M[(n + w) * k + j] = constraints[active[w]].a[j];
        }
      DenseVector direction(k, 0.0);
      for (std::size_t j = 0; j < n; ++j)
        direction[j] = added.a[j];
      if (!SolveDense(M, k, direction))
        return false;
      // The dual step: how far t goes before an active multiplier reaches 0.
      double dualStep = std::numeric_limits<double>::infinity();
      std::size_t leaving = active.size();
      for (std::size_t w = 0; w < active.size(); ++w)
      {
        const double rate = direction[n + w];
        if (rate < 0.0 && multipliers[w] / -rate < dualStep)
        {
          dualStep = multipliers[w] / -rate;
          leaving = w;
        }
      }
      double curvature = 0.0;
      for (std::size_t j = 0; j < n; ++j)
        curvature += added.a[j] * direction[j];
      const bool dependent = !(curvature > 1e-12 * reference);
      if (dependent && leaving == active.size())
        return false; // the added constraint contradicts the active ones
      const double primalStep = dependent ? std::numeric_limits<double>::infinity() : -Slack(added, x) / curvature;
      const double step = std::min(primalStep, dualStep);
      if (!dependent)
        for (std::size_t j = 0; j < n; ++j)
          x[j] += step * direction[j];
      for (std::size_t w = 0; w < active.size(); ++w)
        multipliers[w] += step * direction[n + w];
      addedMultiplier += step;
      if (primalStep <= dualStep)
      {
        active.push_back(static_cast<unsigned int>(chosen));
        multipliers.push_back(addedMultiplier);
        entered = true;
        continue;
      }
      active.erase(active.begin() + static_cast<std::ptrdiff_t>(leaving));
      multipliers.erase(multipliers.begin() + static_cast<std::ptrdiff_t>(leaving));
    }
    if (!entered)
      return false;
  }
  return false;
}

bool ProjectOntoRegion(const std::vector<LinearInequality>& region,
                       const DenseVector& p0,
                       const DenseVector& scales,
                       DenseVector& p)
{
  const std::size_t n = p0.size();
  DenseMatrix H(n * n, 0.0);
  DenseVector g(n);
  for (std::size_t j = 0; j < n; ++j)
  {
    const double s = scales.empty() ? 1.0 : scales[j];
    H[j * n + j] = s * s;
    g[j] = -s * s * p0[j];
  }
  std::vector<unsigned int> active;
  if (!SolveQuadraticProgram(H, g, region, p, &active))
    return false;
  for (const unsigned int i : active)
    if (region[i].single >= 0)
      p[static_cast<std::size_t>(region[i].single)] = region[i].bound;
  return true;
}

namespace
{
class BoundedSolver
{
public:
  BoundedSolver(const BoundedLeastSquaresProblem& problem, const BoundedLeastSquaresSettings& settings)
    : m_Problem(problem)
    , m_Settings(settings)
    , m_N(problem.parameters)
    , m_M(problem.residuals)
    , m_K(problem.kinkPieces && problem.kinkFrom < problem.residuals ? problem.residuals - problem.kinkFrom : 0)
  {
  }

  BoundedLeastSquaresResult Run(const DenseVector& p0)
  {
    m_P = p0;
    m_R.assign(m_M, 0.0);
    m_Problem.evaluate(m_P, m_R);
    ++m_Evaluations;
    m_F = Dot(m_R, m_R);
    m_D.assign(m_N, 0.0);
    int code = 0;
    for (unsigned int restart = 0;; ++restart)
    {
      code = this->Iterate();
      if (code <= 0 || code > 8)
        break;
      // A run that stopped where an allowed step still lowers the error
      // goes on from the better point while evaluations are left.
      if (!this->FinalCheckFindsDescent())
        break;
      if (m_Evaluations + m_N >= m_Settings.maxEvaluations || restart >= 20)
      {
        code = BoundedStopNotAtMinimum;
        break;
      }
    }
    BoundedLeastSquaresResult result;
    result.p = m_P;
    result.code = code;
    result.evaluations = m_Evaluations;
    return result;
  }

private:
  bool Allowed(const DenseVector& p) const { return m_Problem.allowed(p); }

  // Residuals at p when it is allowed and they are finite.
  bool Evaluate(const DenseVector& p, DenseVector& r)
  {
    if (!this->Allowed(p))
      return false;
    r.assign(m_M, 0.0);
    ++m_Evaluations;
    return m_Problem.evaluate(p, r);
  }

  void Jacobian()
  {
    const double root = std::sqrt(std::max(m_Settings.epsilon, Machine));
    m_J.assign(m_M * m_N, 0.0);
    DenseVector trial(m_P), r;
    for (unsigned int j = 0; j < m_N; ++j)
    {
      const double scale = m_Settings.scales.empty() ? 1.0 : m_Settings.scales[j];
      double h = root * std::abs(m_P[j]);
      if (h == 0.0)
        h = root / std::abs(scale);
      bool found = false;
      for (int attempt = 0; attempt < 8 && !found && m_Evaluations < m_Settings.maxEvaluations; ++attempt)
      {
        for (const double sign : { 1.0, -1.0 })
        {
          trial[j] = m_P[j] + sign * h;
          const double step = trial[j] - m_P[j];
          if (step != 0.0 && this->Evaluate(trial, r))
          {
            for (unsigned int i = 0; i < m_M; ++i)
              m_J[i * m_N + j] = (r[i] - m_R[i]) / step;
            found = true;
            break;
          }
        }
        h /= 16.0;
      }
      trial[j] = m_P[j];
    }
    if (m_K > 0)
    {
      // The penalties' pieces replace their difference quotients.
      m_KinkOffsets.assign(m_K, 0.0);
      m_KinkSlopes.assign(m_K * m_N, 0.0);
      m_Problem.kinkPieces(m_P, m_KinkOffsets, m_KinkSlopes);
      m_KinkOffsets.resize(m_K, 0.0);
      m_KinkSlopes.resize(m_K * m_N, 0.0);
      m_KinkBase = m_P;
    }
    this->Gradients();
    m_JtJ.assign(m_N * m_N, 0.0);
    for (unsigned int a = 0; a < m_N; ++a)
    {
      for (unsigned int b = 0; b <= a; ++b)
      {
        double sum = 0.0;
        for (unsigned int i = 0; i < m_M - m_K; ++i)
          sum += m_J[i * m_N + a] * m_J[i * m_N + b];
        m_JtJ[a * m_N + b] = m_JtJ[b * m_N + a] = sum;
      }
    }
    for (unsigned int j = 0; j < m_N; ++j)
    {
      const double norm = std::sqrt(m_JtJ[j * m_N + j]);
      m_D[j] = std::max(m_D[j], norm);
      if (m_D[j] == 0.0)
        m_D[j] = 1.0;
    }
    m_JacobianCurrent = true;
  }

  // J'r over all residuals (the gradient) and over the smooth ones (the
  // penalties with a kink enter the steps through their pieces).
  void Gradients()
  {
    m_G.assign(m_N, 0.0);
    m_SmoothG.assign(m_N, 0.0);
    for (unsigned int a = 0; a < m_N; ++a)
    {
      for (unsigned int i = 0; i < m_M - m_K; ++i)
        m_SmoothG[a] += m_J[i * m_N + a] * m_R[i];
      m_G[a] = m_SmoothG[a];
    }
    // A piece's square has the penalty's square's gradient.
    for (unsigned int k = 0; k < m_K; ++k)
    {
      const double offset = this->KinkOffset(k);
      if (offset > 0.0)
        for (unsigned int a = 0; a < m_N; ++a)
          m_G[a] += offset * m_KinkSlopes[k * m_N + a];
    }
  }

  // The piece of penalty k at the current point, c + s'(p - base).
  double KinkOffset(unsigned int k) const
  {
    double value = m_KinkOffsets[k];
    for (unsigned int j = 0; j < m_N; ++j)
      value += m_KinkSlopes[k * m_N + j] * (m_P[j] - m_KinkBase[j]);
    return value;
  }

  // The constraints on a step d from the current point.
  std::vector<LinearInequality> StepRegion() const
  {
    std::vector<LinearInequality> shifted = m_Problem.region;
    for (auto& c : shifted)
    {
      const double slack = Slack(c, m_P);
      c.b -= Dot(c.a, m_P);
      if (c.keep > 0.0)
      {
        // At most 1 - keep of the way to the constraint.
        c.b += c.keep * std::max(slack, 0.0);
        c.single = -1;
      }
      if (c.single >= 0)
        c.bound -= m_P[static_cast<std::size_t>(c.single)];
    }
    return shifted;
  }

  // The damped step for lambda, put exactly onto the bounds it reaches and
  // kept allowed; false when none can be computed.
  bool Step(double lambda, DenseVector& next)
  {
    DenseMatrix H = m_JtJ;
    for (unsigned int j = 0; j < m_N; ++j)
      H[j * m_N + j] += lambda * m_D[j] * m_D[j];
    DenseVector d;
    std::vector<unsigned int> active;
    if (m_K == 0)
    {
      if (!SolveQuadraticProgram(H, m_G, this->StepRegion(), d, &active))
        return false;
    }
    else
    {
      // Each penalty with a kink becomes a variable t_k >= c_k + s_k'd whose
      // square the step minimises: at the minimum t_k is the positive part
      // of the piece.
      const unsigned int size = m_N + m_K;
      DenseMatrix augmented(size * size, 0.0);
      for (unsigned int a = 0; a < m_N; ++a)
        for (unsigned int b = 0; b < m_N; ++b)
          augmented[a * size + b] = H[a * m_N + b];
      for (unsigned int k = 0; k < m_K; ++k)
        augmented[(m_N + k) * size + m_N + k] = 1.0;
      DenseVector gradient(size, 0.0);
      std::copy(m_SmoothG.begin(), m_SmoothG.end(), gradient.begin());
      std::vector<LinearInequality> region = this->StepRegion();
      for (auto& c : region)
        c.a.resize(size, 0.0);
      for (unsigned int k = 0; k < m_K; ++k)
      {
        LinearInequality piece;
        piece.a.assign(size, 0.0);
        for (unsigned int j = 0; j < m_N; ++j)
          piece.a[j] = -m_KinkSlopes[k * m_N + j];
        piece.a[m_N + k] = 1.0;
        piece.b = this->KinkOffset(k);
        region.push_back(piece);
      }
      if (!SolveQuadraticProgram(augmented, gradient, region, d, &active))
        return false;
      d.resize(m_N);
      active.erase(std::remove_if(active.begin(), active.end(),
                                  [this](unsigned int i) { return i >= m_Problem.region.size(); }),
                   active.end());
    }
    next.resize(m_N);
    for (unsigned int j = 0; j < m_N; ++j)
      next[j] = m_P[j] + d[j];
    for (const unsigned int i : active)
      if (m_Problem.region[i].single >= 0 && !(m_Problem.region[i].keep > 0.0))
        next[static_cast<std::size_t>(m_Problem.region[i].single)] = m_Problem.region[i].bound;
    if (this->Allowed(next))
      return true;
    // Rounding can leave a sum a hair beyond its barrier: take the largest
    // allowed part of the step.
    const DenseVector full = next;
    for (const double fraction : { 1.0 - 1e-12, 1.0 - 1e-9, 1.0 - 1e-6, 0.999, 0.9, 0.5 })
    {
      for (unsigned int j = 0; j < m_N; ++j)
        next[j] = m_P[j] + fraction * (full[j] - m_P[j]);
      if (this->Allowed(next))
        return true;
    }
    return false;
  }

  // MINPACK's scaled gradient measure on the directions the constraints
  // allow: the projection of the steepest descent onto the cone of
  // allowed moves at p, divided by |r|.
  double ProjectedGradient() const
  {
    std::vector<LinearInequality> cone;
    for (const auto& c : m_Problem.region)
    {
      if (std::abs(Slack(c, m_P)) > 1e3 * SlackTolerance(c, m_P))
        continue;
      LinearInequality scaled = c;
      for (unsigned int j = 0; j < m_N; ++j)
        scaled.a[j] = c.a[j] / m_D[j];
      scaled.b = 0.0;
      scaled.single = -1;
      cone.push_back(scaled);
    }
    DenseMatrix identity(m_N * m_N, 0.0);
    DenseVector scaledGradient(m_N);
    for (unsigned int j = 0; j < m_N; ++j)
    {
      identity[j * m_N + j] = 1.0;
      scaledGradient[j] = m_G[j] / m_D[j];
    }
    DenseVector y;
    if (!SolveQuadraticProgram(identity, scaledGradient, cone, y))
      y = scaledGradient;
    double largest = 0.0;
    for (const double value : y)
      largest = std::max(largest, std::abs(value));
    return largest / std::sqrt(m_F);
  }

  double Norm(const DenseVector& v) const
  {
    double sum = 0.0;
    for (unsigned int j = 0; j < m_N; ++j)
      sum += m_D[j] * m_D[j] * v[j] * v[j];
    return std::sqrt(sum);
  }

  // The squared model residual of a step: |r + J d|^2 over the smooth
  // residuals and the squared positive parts of the penalties' pieces.
  double ModelValue(const DenseVector& next) const
  {
    double sum = 0.0;
    for (unsigned int i = 0; i < m_M - m_K; ++i)
    {
      double value = m_R[i];
      for (unsigned int j = 0; j < m_N; ++j)
        value += m_J[i * m_N + j] * (next[j] - m_P[j]);
      sum += value * value;
    }
    for (unsigned int k = 0; k < m_K; ++k)
    {
      // The squared penalty minus the piece's square at the point: the
      // model's value there is the value.
      const double offset = this->KinkOffset(k);
      const double residual = m_R[m_M - m_K + k];
      sum += residual * residual - (offset > 0.0 ? offset * offset : 0.0);
      double value = offset;
      for (unsigned int j = 0; j < m_N; ++j)
        value += m_KinkSlopes[k * m_N + j] * (next[j] - m_P[j]);
      if (value > 0.0)
        sum += value * value;
    }
    return sum;
  }

  // The damping after a refused step. It never falls below its floor, so
  // that growing it always ends (a damping of 0 would stay 0, and 0 times
  // an overflowing factor is not a number).
  void IncreaseDamping()
  {
    m_Lambda = std::max(LambdaFloor, m_Lambda) * m_Nu;
    m_Nu = std::min(2.0 * m_Nu, 1e8);
    if (!(m_Lambda >= LambdaFloor))
      m_Lambda = LambdaCeiling * 2.0;
  }

  int Iterate()
  {
    const double tolerance = Machine;
    for (;;)
    {
      if (!m_JacobianCurrent)
      {
        if (m_Evaluations + m_N > m_Settings.maxEvaluations)
          return 5;
        this->Jacobian();
      }
      if (m_F == 0.0)
        return 4;
      const double gradient = this->ProjectedGradient();
      if (gradient <= m_Settings.gradientTolerance)
        return 4;
      if (gradient <= tolerance)
        return 8;
      if (m_Lambda < 0.0)
        m_Lambda = 1e-3;
      for (;;)
      {
        if (m_Evaluations >= m_Settings.maxEvaluations)
          return 5;
        DenseVector next;
        if (!this->Step(m_Lambda, next))
        {
          // No step without an evaluation: the damping grows until a step
          // can be computed or it passes its ceiling (a few dozen rounds).
          this->IncreaseDamping();
          if (m_Lambda > LambdaCeiling)
            return 7;
          continue;
        }
        DenseVector r;
        bool finite = this->Evaluate(next, r);
        // A step onto a barrier where the model is not defined (a volume
        // fraction of 0, say) is halved towards the point a few times,
        // so that the fit can still approach that barrier.
        for (int halving = 0; !finite && halving < 4 && m_Evaluations < m_Settings.maxEvaluations; ++halving)
        {
          for (unsigned int j = 0; j < m_N; ++j)
            next[j] = m_P[j] + 0.5 * (next[j] - m_P[j]);
          finite = this->Evaluate(next, r);
        }
        const double predicted = (m_F - this->ModelValue(next)) / m_F;
        DenseVector delta(m_N);
        for (unsigned int j = 0; j < m_N; ++j)
          delta[j] = next[j] - m_P[j];
        const double stepNorm = this->Norm(delta);
        const double pointNorm = this->Norm(m_P);
        const double value = finite ? Dot(r, r) : std::numeric_limits<double>::infinity();
        const double actual = value < 10.0 * m_F ? (m_F - value) / m_F : -1.0;
        const double ratio = predicted > 0.0 ? actual / predicted : 0.0;
        const bool accepted = value < m_F && ratio > 1e-4;
        if (accepted)
        {
          m_P = next;
          m_R = r;
          m_F = value;
          m_JacobianCurrent = false;
          const double cube = (2.0 * ratio - 1.0) * (2.0 * ratio - 1.0) * (2.0 * ratio - 1.0);
          m_Lambda = std::max(LambdaFloor, m_Lambda * std::max(1.0 / 3.0, 1.0 - cube));
          m_Nu = 2.0;
        }
        else
          this->IncreaseDamping();
        const bool valueConverged =
          std::abs(actual) <= m_Settings.valueTolerance && predicted <= m_Settings.valueTolerance && ratio <= 2.0;
        const bool parameterConverged = stepNorm <= m_Settings.parameterTolerance * pointNorm;
        if (valueConverged || parameterConverged)
          return (valueConverged ? 1 : 0) + (parameterConverged ? 2 : 0);
        if (std::abs(actual) <= tolerance && predicted <= tolerance && ratio <= 2.0)
          return 6;
        if (stepNorm <= tolerance * pointNorm || m_Lambda > LambdaCeiling)
          return 7;
        if (accepted)
          break;
      }
    }
  }

  // Tries the last damped step and a nearly undamped one from the result;
  // true (and the better point taken) when one lowers the error by more
  // than the check tolerance.
  bool FinalCheckFindsDescent()
  {
    if (m_F == 0.0)
      return false;
    // The last Jacobian (of the point before the last step, which a
    // converged run barely moved) with the current residuals: the check
    // costs two evaluations, not a new Jacobian.
    if (m_J.empty())
    {
      if (m_Evaluations + m_N + 2 > m_Settings.maxEvaluations)
        return false;
      this->Jacobian();
    }
    else if (!m_JacobianCurrent)
      this->Gradients();
    const double lambdas[] = { std::max(m_Lambda, LambdaFloor), LambdaFloor };
    for (const double lambda : lambdas)
    {
      if (m_Evaluations >= m_Settings.maxEvaluations)
        break;
      DenseVector next, r;
      if (!this->Step(lambda, next) || !this->Evaluate(next, r))
        continue;
      const double value = Dot(r, r);
      if (value < m_F - (m_Settings.checkTolerance * m_F + m_Settings.errorFloor))
      {
        m_P = next;
        m_R = r;
        m_F = value;
        m_JacobianCurrent = false;
        m_Lambda = lambda;
        m_Nu = 2.0;
        return true;
      }
    }
    return false;
  }

  const BoundedLeastSquaresProblem& m_Problem;
  const BoundedLeastSquaresSettings& m_Settings;
  const unsigned int m_N;
  const unsigned int m_M;
  const unsigned int m_K; // the last m_K residuals are penalties with a kink
  DenseVector m_P, m_R, m_D, m_G, m_SmoothG;
  DenseVector m_KinkOffsets, m_KinkSlopes, m_KinkBase;
  DenseMatrix m_J, m_JtJ;
  double m_F = 0.0;
  double m_Lambda = -1.0;
  double m_Nu = 2.0;
  bool m_JacobianCurrent = false;
  unsigned int m_Evaluations = 0;
};
} // namespace

BoundedLeastSquaresResult SolveBoundedLeastSquares(const BoundedLeastSquaresProblem& problem,
                                                   const DenseVector& p0,
                                                   const BoundedLeastSquaresSettings& settings)
{
  BoundedSolver solver(problem, settings);
  return solver.Run(p0);
}
} // namespace detail
} // namespace vrex
