#ifndef VREXLEVENBERGMARQUARDTMODELFITFUNCTOR_H
#define VREXLEVENBERGMARQUARDTMODELFITFUNCTOR_H

#include "vrexConstraintCheckerBase.h"
#include "vrexModelFitFunctorBase.h"

namespace vrex
{
// Least-squares fit with ITK's Levenberg-Marquardt optimizer (vnl's MINPACK
// lmdif, forward-difference Jacobians). The residuals are sample - model per
// time point, followed by one penalty per constraint of the optional
// constraint checker; penalties never reach the criteria or the evaluation
// parameters. Model values that are not finite at a trial point count as
// the checker's failed value (1e15 without a checker), so the optimizer
// steps back from them; a start or end point with non-finite model values
// fails the curve.
//
// Defaults: Iterations 1000 (the optimizer may evaluate the residuals up to
// Iterations * (parameters + 1) times), Epsilon 1e-11 (vnl's epsfcn: the
// forward-difference step is sqrt(Epsilon) * |p|), value, gradient and
// parameter tolerances 1e-12, no scales (all 1; scales multiply the
// parameters inside the optimizer).
//
// Debug outputs (with SetDebugParameterMaps(true)): "optimization_time" in
// s, "nr_of_iterations" (vnl's iteration count) and "stop_condition":
//     -1 optimizer error, 0 dodgy input,
//      1 converged (value tolerance), 2 converged (parameter tolerance),
//      3 converged (both), 4 converged (gradient tolerance),
//      5 too many iterations, 6/7/8 value/parameter/gradient tolerance too
//      small to improve further (vnl's return codes),
//    100 fewer samples than parameters, 101 non-finite model values at the
//      start or the end, 102 non-finite samples.
class VREXMODELFIT_EXPORT LevenbergMarquardtModelFitFunctor : public ModelFitFunctorBase
{
public:
  vrexClassMacro(LevenbergMarquardtModelFitFunctor, ModelFitFunctorBase);
  vrexNewMacro(Self);

  static constexpr int StopConditionTooFewSamples = 100;
  static constexpr int StopConditionNonFiniteModel = 101;
  static constexpr int StopConditionNonFiniteSamples = 102;

  void SetConstraintChecker(const ConstraintCheckerBase* checker);
  const ConstraintCheckerBase* GetConstraintChecker() const { return m_ConstraintChecker; }

  // One scale per parameter, or empty for none; Compute throws
  // vrex::Exception when the length does not fit the model.
  void SetParameterScales(const ParametersType& scales);
  const ParametersType& GetParameterScales() const { return m_ParameterScales; }

  void SetIterations(unsigned int iterations);
  unsigned int GetIterations() const { return m_Iterations; }
  void SetEpsilon(double epsilon);
  double GetEpsilon() const { return m_Epsilon; }
  void SetValueTolerance(double tolerance);
  double GetValueTolerance() const { return m_ValueTolerance; }
  void SetGradientTolerance(double tolerance);
  double GetGradientTolerance() const { return m_GradientTolerance; }
  void SetParameterTolerance(double tolerance);
  double GetParameterTolerance() const { return m_ParameterTolerance; }

protected:
  LevenbergMarquardtModelFitFunctor();
  ~LevenbergMarquardtModelFitFunctor() override;

  ParametersType DoModelFit(const InputPixelArrayType& value,
                            const ModelBase* model,
                            const ParametersType& initialParameters,
                            DebugParameterMapType& debug) const override;
  ParameterNamesType GetDebugNames() const override;

private:
  ConstraintCheckerBase::ConstPointer m_ConstraintChecker;
  ParametersType m_ParameterScales;
  unsigned int m_Iterations = 1000;
  double m_Epsilon = 1e-11;
  double m_ValueTolerance = 1e-12;
  double m_GradientTolerance = 1e-12;
  double m_ParameterTolerance = 1e-12;
};
} // namespace vrex

#endif
