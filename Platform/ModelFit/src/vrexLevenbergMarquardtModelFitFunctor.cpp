#include "vrexLevenbergMarquardtModelFitFunctor.h"

#include <itkLevenbergMarquardtOptimizer.h>
#include <itkMultipleValuedCostFunction.h>

#include <chrono>
#include "vrexModelFitNumerics.h"

#include <cmath>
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
  const auto finish = [&debug, &start](int stopCondition, double iterations) {
    debug["optimization_time"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    debug["nr_of_iterations"] = iterations;
    debug["stop_condition"] = stopCondition;
  };

  // Evaluating the start first reports a misconfigured model (an invalid
  // formula) as the exception it is, before the optimizer runs.
  if (!detail::AllFinite(model->GetSignal(initialParameters)) || !detail::AllFinite(initialParameters))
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
