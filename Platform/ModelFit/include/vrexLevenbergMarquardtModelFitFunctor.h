#ifndef VREXLEVENBERGMARQUARDTMODELFITFUNCTOR_H
#define VREXLEVENBERGMARQUARDTMODELFITFUNCTOR_H

#include "vrexConstraintCheckerBase.h"
#include "vrexModelFitFunctorBase.h"

#include <functional>

namespace vrex
{
class SimpleBarrierConstraintChecker;

// Least-squares fit of a model to one curve; the residuals are sample -
// model per time point.
//
// Without constraints (and with a checker that is not a
// SimpleBarrierConstraintChecker) the fit runs ITK's Levenberg-Marquardt
// optimizer (vnl's MINPACK lmdif, forward-difference Jacobians); a
// checker's penalties are added as further residuals. Model values that are
// not finite at a trial point count as the checker's failed value (1e15
// without a checker), so the optimizer steps back from them.
//
// With a SimpleBarrierConstraintChecker the fit runs a bounded
// Levenberg-Marquardt method: every step minimises the damped Gauss-Newton
// model of the squared error inside the allowed region (a small quadratic
// program over the barriers, which are linear in the parameters), so the
// result satisfies every barrier and is a constrained minimum: a parameter
// moves onto a barrier, along it and off it again as the error asks.
//   - Hard barriers (width 0; a negative width moves the barrier outwards
//     by |width|, as the checker's penalty does) bound the region; their
//     penalty is 0 everywhere inside and never enters the residuals.
//   - Soft barriers (width > 0) keep their logarithmic penalty as a further
//     residual, so the fit stays in front of them as before; the barrier
//     itself bounds the region.
//   - A start the checker does not allow is moved to the nearest allowed
//     point (in the parameter scales' metric), a soft barrier to the edge
//     of its zone; where the model is not finite there (a barrier at a
//     singular value), a little further inside (1e-9, 1e-6, 1e-3 times
//     max(1, |barrier|)).
//   - Jacobians are forward differences with the same step as below,
//     backward where the forward point leaves the region. A soft barrier's
//     penalty enters each step through the square of a line's positive
//     part: inside the zone the line whose square has the squared
//     penalty's slope and curvature, before the zone the line through the
//     zone's edge with the penalty's slope there. So a step sees the zone
//     before it enters it and can leave it again; it goes at most 9/10 of
//     the way to the barrier.
//   - Every loop of the solver ends: the damping stays between 1e-12 and
//     1e30 (beyond it the fit stops with 7, no further improvement
//     possible), and every evaluation counts against the budget.
//   - When the iterations end, one damped and one Gauss-Newton step (with
//     the last Jacobian) are tried from the result; if either lowers the
//     squared error by more than max(1e3 * value tolerance, 1e-10)
//     relative, the fit goes on from there (at most 20 times), and where no
//     iterations are left it reports stop condition 103 instead of
//     convergence.
// Penalties never reach the criteria or the evaluation parameters. A start
// or end point with non-finite model values fails the curve.
//
// Defaults: Iterations 1000 (the optimizer may evaluate the residuals up to
// Iterations * (parameters + 1) times), Epsilon 1e-11 (vnl's epsfcn: the
// forward-difference step is sqrt(Epsilon) * |p|, sqrt(Epsilon) / scale at
// p = 0), value, gradient and parameter tolerances 1e-12, no scales (all 1;
// scales multiply the parameters inside ITK's optimizer and weight the
// distance to the nearest allowed start).
//
// Debug outputs (with SetDebugParameterMaps(true)): "optimization_time" in
// s, "nr_of_iterations" (vnl's iteration count; with barriers the number of
// residual evaluations) and "stop_condition":
//     -1 optimizer error, 0 dodgy input,
//      1 converged (value tolerance), 2 converged (parameter tolerance),
//      3 converged (both), 4 converged (gradient tolerance; with barriers
//        the gradient projected onto the allowed moves),
//      5 too many iterations, 6/7/8 value/parameter/gradient tolerance too
//      small to improve further (vnl's return codes, the same meaning with
//      barriers),
//    100 fewer samples than parameters, 101 non-finite model values at the
//      start or the end (with barriers: also at every allowed start tried),
//    102 non-finite samples,
//    103 with barriers: the iterations ran out where an allowed step still
//      lowers the squared error (the constrained minimum was not reached),
//    104 with barriers: no parameters satisfy them (contradicting barriers,
//      a barrier on a parameter the model does not have, a non-finite
//      barrier or width); a constraint without parameters constrains
//      nothing.
class VREXMODELFIT_EXPORT LevenbergMarquardtModelFitFunctor : public ModelFitFunctorBase
{
public:
  vrexClassMacro(LevenbergMarquardtModelFitFunctor, ModelFitFunctorBase);
  vrexNewMacro(Self);

  static constexpr int StopConditionTooFewSamples = 100;
  static constexpr int StopConditionNonFiniteModel = 101;
  static constexpr int StopConditionNonFiniteSamples = 102;
  static constexpr int StopConditionConstrainedMinimumNotReached = 103;
  static constexpr int StopConditionNoAllowedParameters = 104;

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
  // sqrt(Epsilon), the relative step of the forward differences: the
  // solver cannot tell parameters apart that differ by less (a parameter
  // the model hardly depends on ends a fraction of a step from its start).
  double GetStartValueTolerance() const override;

protected:
  LevenbergMarquardtModelFitFunctor();
  ~LevenbergMarquardtModelFitFunctor() override;

  ParametersType DoModelFit(const InputPixelArrayType& value,
                            const ModelBase* model,
                            const ParametersType& initialParameters,
                            DebugParameterMapType& debug) const override;
  ParameterNamesType GetDebugNames() const override;

private:
  ParametersType FitWithinBarriers(const InputPixelArrayType& value,
                                   const ModelBase* model,
                                   const ParametersType& initialParameters,
                                   const SimpleBarrierConstraintChecker& barriers,
                                   bool startAllowed,
                                   const std::function<void(int, double)>& finish,
                                   const ParametersType& failed) const;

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
