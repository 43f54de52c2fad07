#include "vrexLevenbergMarquardtModelFitFunctor.h"

#include "vrexBoundedLeastSquares.h"
#include "vrexSimpleBarrierConstraintChecker.h"

#include <itkLevenbergMarquardtOptimizer.h>
#include <itkMultipleValuedCostFunction.h>

#include <chrono>
#include "vrexModelFitNumerics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace vrex
{
namespace
{
// Residuals of one curve: samples minus model, then the constraint
// penalties. Made per call with new (not through the object factory, whose
// lookup would make threads queue).
class CurveResiduals : public itk::MultipleValuedCostFunction
{
public:
  using Self = CurveResiduals;
  using Pointer = itk::SmartPointer<Self>;

  static Pointer Create(const itk::Array<double>& sample,
                        const ModelBase* model,
                        const ConstraintCheckerBase* checker)
  {
    Pointer residuals = new CurveResiduals(sample, model, checker);
    residuals->UnRegister();
    return residuals;
  }

  unsigned int GetNumberOfValues() const override
  {
    return m_Sample.GetSize() + (m_Checker ? m_Checker->GetNumberOfConstraints() : 0);
  }
  unsigned int GetNumberOfParameters() const override
  {
    return static_cast<unsigned int>(m_Model->GetNumberOfParameters());
  }

  MeasureType GetValue(const ParametersType& parameters) const override
  {
    MeasureType residuals(this->GetNumberOfValues());
    const double failed = m_Checker ? m_Checker->GetFailedConstraintValue() : 1e15;
    const ModelBase::ModelResultType curve = m_Model->GetSignal(parameters);
    for (unsigned int i = 0; i < m_Sample.GetSize(); ++i)
    {
      const double residual = m_Sample[i] - curve[i];
      residuals[i] = std::isfinite(residual) ? residual : failed;
    }
    if (m_Checker)
    {
      const auto penalties = m_Checker->GetPenalties(parameters);
      for (unsigned int i = 0; i < penalties.GetSize(); ++i)
        residuals[m_Sample.GetSize() + i] = penalties[i];
    }
    return residuals;
  }

  void GetDerivative(const ParametersType&, DerivativeType&) const override
  {
    itkExceptionMacro(<< "The curve residuals have no analytic derivative.");
  }

private:
  CurveResiduals(const itk::Array<double>& sample, const ModelBase* model, const ConstraintCheckerBase* checker)
    : m_Sample(sample)
    , m_Model(model)
    , m_Checker(checker)
  {
  }

  const itk::Array<double>& m_Sample;
  const ModelBase* m_Model;
  const ConstraintCheckerBase* m_Checker;
};

// ITK's optimizer, made without the object factory for the same reason.
class LocalLevenbergMarquardtOptimizer : public itk::LevenbergMarquardtOptimizer
{
public:
  using Pointer = itk::SmartPointer<LocalLevenbergMarquardtOptimizer>;
  static Pointer Create()
  {
    Pointer optimizer = new LocalLevenbergMarquardtOptimizer;
    optimizer->UnRegister();
    return optimizer;
  }
};


detail::DenseVector ToDense(const itk::Array<double>& values)
{
  return detail::DenseVector(values.begin(), values.end());
}

itk::Array<double> ToParameters(const detail::DenseVector& values)
{
  itk::Array<double> parameters(static_cast<unsigned int>(values.size()));
  for (unsigned int i = 0; i < parameters.GetSize(); ++i)
    parameters[i] = values[i];
  return parameters;
}

// The barriers of a checker as the region of the bounded solver. Hard
// barriers (width <= 0) bound the region where the checker gives 0 (a
// negative width moves the barrier outwards by |width|, as the checker
// computes it); soft barriers (width > 0) keep their penalty as a residual
// and bound the region at the barrier, where the penalty fails.
struct BarrierRegion
{
  std::vector<detail::LinearInequality> region;
  std::vector<unsigned int> soft;   // checker indices of soft barriers
  std::vector<double> offsetScale;  // per region entry: max(1, |barrier|)
  std::vector<bool> softEntry;      // per region entry
  std::vector<double> softWidth;    // per region entry (0 for hard)
  bool empty = false;               // no point can satisfy the barriers
};

BarrierRegion MakeBarrierRegion(const SimpleBarrierConstraintChecker& checker, unsigned int parameterCount)
{
  BarrierRegion result;
  for (unsigned int i = 0; i < checker.GetNumberOfConstraints(); ++i)
  {
    const auto& constraint = checker.GetConstraint(i);
    const bool soft = constraint.width > 0.0;
    if (soft)
      result.soft.push_back(i);
    if (!std::isfinite(constraint.barrier) || !std::isfinite(constraint.width))
    {
      result.empty = true;
      continue;
    }
    detail::LinearInequality inequality;
    inequality.a.assign(parameterCount, 0.0);
    for (const auto index : constraint.parameters)
    {
      if (index >= parameterCount)
        result.empty = true;
      else
        inequality.a[index] += 1.0;
    }
    if (result.empty)
      continue;
    // value >= barrier + w (lower) or value <= barrier - w (upper), with
    // w = width for hard barriers and 0 for soft ones.
    const double shift = soft ? 0.0 : constraint.width;
    const double sign = constraint.upperBarrier ? -1.0 : 1.0;
    const double limit = constraint.upperBarrier ? constraint.barrier - shift : constraint.barrier + shift;
    for (auto& coefficient : inequality.a)
      coefficient *= sign;
    inequality.b = sign * limit;
    if (constraint.parameters.empty())
      continue; // constrains nothing, as the checker's penalty says
    if (constraint.parameters.size() == 1)
    {
      inequality.single = static_cast<int>(constraint.parameters[0]);
      inequality.bound = limit;
    }
    // A step goes at most 9/10 of the way to a soft barrier: the model of
    // its penalty cannot tell how steep the logarithm gets before it, and a
    // step to the barrier's hair would leave the fit deep in the penalty.
    if (soft)
      inequality.keep = 0.1;
    result.region.push_back(inequality);
    result.offsetScale.push_back(std::max(1.0, std::abs(constraint.barrier)));
    result.softEntry.push_back(soft);
    result.softWidth.push_back(soft ? constraint.width : 0.0);
  }
  return result;
}

// Whether the checker allows the parameters: every hard barrier gives 0 and
// every soft one stays before its barrier. The same sums and comparisons
// as the checker's penalties.
bool BarriersAllow(const SimpleBarrierConstraintChecker& checker, const detail::DenseVector& parameters)
{
  for (unsigned int i = 0; i < checker.GetNumberOfConstraints(); ++i)
  {
    const auto& constraint = checker.GetConstraint(i);
    if (constraint.parameters.empty())
      continue;
    double value = 0.0;
    for (const auto index : constraint.parameters)
    {
      if (index >= parameters.size())
        return false;
      value += parameters[index];
    }
    if (!std::isfinite(value))
      return false;
    const double distance = constraint.upperBarrier ? constraint.barrier - value : value - constraint.barrier;
    if (constraint.width > 0.0 ? !(distance > 0.0) : !(distance >= constraint.width))
      return false;
  }
  return true;
}
} // namespace

LevenbergMarquardtModelFitFunctor::LevenbergMarquardtModelFitFunctor() = default;
LevenbergMarquardtModelFitFunctor::~LevenbergMarquardtModelFitFunctor() = default;

void LevenbergMarquardtModelFitFunctor::SetConstraintChecker(const ConstraintCheckerBase* checker)
{
  m_ConstraintChecker = checker;
  this->Modified();
}

void LevenbergMarquardtModelFitFunctor::SetParameterScales(const ParametersType& scales)
{
  m_ParameterScales = scales;
  this->Modified();
}

void LevenbergMarquardtModelFitFunctor::SetIterations(unsigned int iterations)
{
  m_Iterations = iterations;
  this->Modified();
}

void LevenbergMarquardtModelFitFunctor::SetEpsilon(double epsilon)
{
  m_Epsilon = epsilon;
  this->Modified();
}

void LevenbergMarquardtModelFitFunctor::SetValueTolerance(double tolerance)
{
  m_ValueTolerance = tolerance;
  this->Modified();
}

void LevenbergMarquardtModelFitFunctor::SetGradientTolerance(double tolerance)
{
  m_GradientTolerance = tolerance;
  this->Modified();
}

double LevenbergMarquardtModelFitFunctor::GetStartValueTolerance() const
{
  return std::sqrt(m_Epsilon);
}

void LevenbergMarquardtModelFitFunctor::SetParameterTolerance(double tolerance)
{
  m_ParameterTolerance = tolerance;
  this->Modified();
}

LevenbergMarquardtModelFitFunctor::ParameterNamesType LevenbergMarquardtModelFitFunctor::GetDebugNames() const
{
  return { "optimization_time", "nr_of_iterations", "stop_condition" };
}

LevenbergMarquardtModelFitFunctor::ParametersType LevenbergMarquardtModelFitFunctor::DoModelFit(
  const InputPixelArrayType& value,
  const ModelBase* model,
  const ParametersType& initialParameters,
  DebugParameterMapType& debug) const
{
  const unsigned int parameterCount = initialParameters.GetSize();
  if (m_ParameterScales.GetSize() != 0 && m_ParameterScales.GetSize() != parameterCount)
    vrexThrow() << "The fit has " << m_ParameterScales.GetSize() << " parameter scales for the "
                << parameterCount << " parameters of model \"" << model->GetModelDisplayName() << "\".";

  const auto start = std::chrono::steady_clock::now();
  ParametersType failed(parameterCount);
  failed.Fill(std::numeric_limits<double>::quiet_NaN());
  const std::function<void(int, double)> finish = [&debug, &start](int stopCondition, double iterations) {
    debug["optimization_time"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    debug["nr_of_iterations"] = iterations;
    debug["stop_condition"] = stopCondition;
  };

  // A checker of simple barriers is handed to the bounded solver; other
  // checkers add their penalties to the residuals of ITK's optimizer.
  const auto* barriers = dynamic_cast<const SimpleBarrierConstraintChecker*>(m_ConstraintChecker.GetPointer());
  const bool bounded = barriers && barriers->GetNumberOfConstraints() > 0;

  // Evaluating the start first reports a misconfigured model (an invalid
  // formula) as the exception it is, before the optimizer runs. A start
  // outside the barriers is moved inside first, so only its finiteness
  // counts here.
  const bool finiteStartSignal = detail::AllFinite(model->GetSignal(initialParameters));
  const bool startAllowed = !bounded || BarriersAllow(*barriers, ToDense(initialParameters));
  if (!detail::AllFinite(initialParameters) || (!finiteStartSignal && startAllowed))
  {
    finish(StopConditionNonFiniteModel, 0);
    return failed;
  }
  if (!detail::AllFinite(value))
  {
    finish(StopConditionNonFiniteSamples, 0);
    return failed;
  }
  if (value.GetSize() < parameterCount)
  {
    finish(StopConditionTooFewSamples, 0);
    return failed;
  }
  if (bounded)
    return this->FitWithinBarriers(value, model, initialParameters, *barriers, startAllowed, finish, failed);

  auto residuals = CurveResiduals::Create(value, model, m_ConstraintChecker);
  auto optimizer = LocalLevenbergMarquardtOptimizer::Create();
  optimizer->SetUseCostFunctionGradient(false);
  optimizer->SetCostFunction(residuals);
  optimizer->SetNumberOfIterations(m_Iterations * (parameterCount + 1));
  optimizer->SetValueTolerance(m_ValueTolerance);
  optimizer->SetGradientTolerance(m_GradientTolerance);
  optimizer->SetEpsilonFunction(m_Epsilon);
  optimizer->GetOptimizer()->set_x_tolerance(m_ParameterTolerance);
  if (m_ParameterScales.GetSize() == parameterCount)
    optimizer->SetScales(m_ParameterScales);
  optimizer->SetInitialPosition(initialParameters);
  try
  {
    optimizer->StartOptimization();
  }
  catch (const itk::ExceptionObject&)
  {
    finish(-1, optimizer->GetOptimizer()->get_num_iterations());
    return failed;
  }
  const vnl_levenberg_marquardt* vnl = optimizer->GetOptimizer();
  ParametersType fitted = optimizer->GetCurrentPosition();
  const bool finite = fitted.GetSize() == parameterCount && detail::AllFinite(fitted) && detail::AllFinite(model->GetSignal(fitted));
  finish(finite ? static_cast<int>(vnl->get_failure_code()) : StopConditionNonFiniteModel,
         vnl->get_num_iterations());
  return finite ? fitted : failed;
}
} // namespace vrex

namespace vrex
{
LevenbergMarquardtModelFitFunctor::ParametersType LevenbergMarquardtModelFitFunctor::FitWithinBarriers(
  const InputPixelArrayType& value,
  const ModelBase* model,
  const ParametersType& initialParameters,
  const SimpleBarrierConstraintChecker& barriers,
  bool startAllowed,
  const std::function<void(int, double)>& finish,
  const ParametersType& failed) const
{
  const unsigned int parameterCount = initialParameters.GetSize();
  const BarrierRegion barrierRegion = MakeBarrierRegion(barriers, parameterCount);
  if (barrierRegion.empty)
  {
    finish(StopConditionNoAllowedParameters, 0);
    return failed;
  }
  const detail::DenseVector scales =
    m_ParameterScales.GetSize() == parameterCount ? ToDense(m_ParameterScales) : detail::DenseVector();
  const auto finiteSignal = [model](const detail::DenseVector& p) {
    return detail::AllFinite(model->GetSignal(ToParameters(p)));
  };

  detail::DenseVector start = ToDense(initialParameters);
  if (!startAllowed)
  {
    // The nearest allowed point, first with soft barriers moved to the edge
    // of their zones; where the model is not finite there (a barrier at a
    // singular value), a little further inside.
    const double hardOffsets[] = { 0.0, 1e-9, 1e-6, 1e-3 };
    const double softFractions[] = { 1.0, 0.5, 0.25, 0.125 };
    bool feasible = false;
    bool found = false;
    for (std::size_t level = 0; level < 4 && !found; ++level)
    {
      auto shifted = barrierRegion.region;
      for (std::size_t k = 0; k < shifted.size(); ++k)
      {
        const double offset = barrierRegion.softEntry[k] ? barrierRegion.softWidth[k] * softFractions[level]
                                                         : barrierRegion.offsetScale[k] * hardOffsets[level];
        shifted[k].b += offset;
        if (shifted[k].single >= 0)
          shifted[k].bound += offset * shifted[k].a[static_cast<std::size_t>(shifted[k].single)];
      }
      detail::DenseVector projected;
      if (!detail::ProjectOntoRegion(shifted, start, scales, projected))
        continue;
      feasible = true;
      if (BarriersAllow(barriers, projected) && finiteSignal(projected))
      {
        start = projected;
        found = true;
      }
    }
    if (!found)
    {
      finish(feasible ? StopConditionNonFiniteModel : StopConditionNoAllowedParameters, 0);
      return failed;
    }
  }

  const unsigned int sampleCount = value.GetSize();
  detail::BoundedLeastSquaresProblem problem;
  problem.parameters = parameterCount;
  problem.residuals = sampleCount + static_cast<unsigned int>(barrierRegion.soft.size());
  problem.region = barrierRegion.region;
  problem.allowed = [&barriers](const detail::DenseVector& p) { return BarriersAllow(barriers, p); };
  problem.evaluate = [&](const detail::DenseVector& p, detail::DenseVector& r) {
    const ParametersType parameters = ToParameters(p);
    const ModelBase::ModelResultType curve = model->GetSignal(parameters);
    for (unsigned int i = 0; i < sampleCount; ++i)
    {
      r[i] = value[i] - curve[i];
      if (!std::isfinite(r[i]))
        return false;
    }
    if (barrierRegion.soft.empty())
      return true;
    const auto penalties = barriers.GetPenalties(parameters);
    for (std::size_t k = 0; k < barrierRegion.soft.size(); ++k)
    {
      r[sampleCount + k] = penalties[barrierRegion.soft[k]];
      if (!std::isfinite(r[sampleCount + k]))
        return false;
    }
    return true;
  };

  // The penalty q = -ln(d / w) of a soft barrier at distance d < w: its
  // square has the gradient -2 q n / d and the curvature 2 (1 + q) n n' / d^2
  // along the barrier's normal n, the piece's square q^2 / (1 + q) at d
  // with the slope -sqrt(1 + q) n / d has both. Before the zone (d >= w)
  // the piece is the line through the zone's edge with the slope there,
  // (w - d') / w.
  problem.kinkFrom = sampleCount;
  problem.kinkPieces = [&barriers, &barrierRegion, parameterCount](const detail::DenseVector& p,
                                                                   detail::DenseVector& offsets,
                                                                   detail::DenseMatrix& slopes) {
    for (std::size_t k = 0; k < barrierRegion.soft.size(); ++k)
    {
      const auto& constraint = barriers.GetConstraint(barrierRegion.soft[k]);
      double value = 0.0;
      for (const auto index : constraint.parameters)
        value += p[index];
      const double sign = constraint.upperBarrier ? -1.0 : 1.0;
      const double distance = sign * (value - constraint.barrier);
      double offset = (constraint.width - distance) / constraint.width;
      double slope = 1.0 / constraint.width;
      if (distance < constraint.width)
      {
        const double penalty = -std::log(distance / constraint.width);
        const double root = std::sqrt(1.0 + penalty);
        offset = penalty / root;
        slope = root / distance;
      }
      offsets[k] = offset;
      for (const auto index : constraint.parameters)
        slopes[k * parameterCount + index] -= sign * slope;
    }
  };

  detail::BoundedLeastSquaresSettings settings;
  settings.maxEvaluations = m_Iterations * (parameterCount + 1);
  settings.valueTolerance = m_ValueTolerance;
  settings.parameterTolerance = m_ParameterTolerance;
  settings.gradientTolerance = m_GradientTolerance;
  settings.epsilon = m_Epsilon;
  settings.scales = scales;
  settings.checkTolerance = std::max(1e3 * m_ValueTolerance, 1e-10);
  double sampleEnergy = 0.0;
  for (unsigned int i = 0; i < sampleCount; ++i)
    sampleEnergy += value[i] * value[i];
  settings.errorFloor = 1e-24 * sampleEnergy + std::numeric_limits<double>::min();

  const auto result = detail::SolveBoundedLeastSquares(problem, start, settings);
  const ParametersType fitted = ToParameters(result.p);
  if (!detail::AllFinite(fitted) || !detail::AllFinite(model->GetSignal(fitted)))
  {
    finish(StopConditionNonFiniteModel, result.evaluations);
    return failed;
  }
  finish(result.code == detail::BoundedStopNotAtMinimum ? StopConditionConstrainedMinimumNotReached : result.code,
         result.evaluations);
  return fitted;
}
} // namespace vrex
