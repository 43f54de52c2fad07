#ifndef VREXMODELFITFUNCTORBASE_H
#define VREXMODELFITFUNCTORBASE_H

#include "vrexModelBase.h"
#include "vrexSVModelFitCostFunction.h"

#include <map>
#include <vector>

namespace vrex
{
// Fits a model to one curve. The output of Compute is, in this order:
//   the fitted parameters (the model's parameter order),
//   the derived parameters (the model's order),
//   the criteria ("chi_square": the sum of squared residuals of the samples
//     at the fitted parameters, without constraint penalties),
//   the evaluation parameters (registration order, each computed on the
//     fitted curve, for example "Chi^2"),
//   the debug outputs (GetDebugParameterNames, only with debug maps on).
// GetParameterNames(model) names them in the same order.
//
// A curve the fit cannot handle (non-finite model values, fewer samples
// than parameters, a failed optimizer) never throws: the parameters,
// derived parameters, criteria and evaluation parameters are NaN, and the
// debug outputs tell why. Configuration errors throw vrex::Exception: no
// model, samples and time grid of different lengths, start values of the
// wrong length, or a model that cannot be evaluated (an invalid formula).
//
// Thread rule: configure the functor in one thread. Compute is const and
// re-entrant; one functor serves many voxels from many threads at once,
// each call with its own model.
class VREXMODELFIT_EXPORT ModelFitFunctorBase : public itk::Object
{
public:
  vrexClassMacro(ModelFitFunctorBase, itk::Object);

  using InputPixelArrayType = itk::Array<double>;
  using OutputPixelArrayType = itk::Array<double>;
  using ParametersType = ModelBase::ParametersType;
  using ParameterNamesType = std::vector<std::string>;
  using DebugParameterMapType = std::map<std::string, double>;

  OutputPixelArrayType Compute(const InputPixelArrayType& value,
                               const ModelBase* model,
                               const ParametersType& initialParameters) const;

  // All output names for the model, in output order.
  ParameterNamesType GetParameterNames(const ModelBase* model) const;
  unsigned int GetNumberOfOutputs(const ModelBase* model) const;
  ParameterNamesType GetCriterionNames() const;
  ParameterNamesType GetEvaluationParameterNames() const;
  // Empty unless debug maps are on.
  ParameterNamesType GetDebugParameterNames() const;

  // Adds (or replaces) a measure computed on every fitted curve; throws
  // vrex::Exception for a null cost function or an empty name.
  void RegisterEvaluationParameter(const std::string& name, SVModelFitCostFunction* evaluationCostFunction);
  const SVModelFitCostFunction* GetEvaluationParameterCostFunction(const std::string& name) const;
  void ResetEvaluationParameters();

  void SetDebugParameterMaps(bool on);
  bool GetDebugParameterMaps() const { return m_DebugParameterMaps; }

  static std::string CriterionChiSquareName() { return "chi_square"; }

  // The resolution to which the solver tells parameters apart, relative to
  // max(1, |value|). A fitted value within it of its start value may still
  // have moved: the fit summary counts a parameter as not moved only where
  // it is bit-equal to its start. The base, which knows no solver, takes
  // 1e-9.
  virtual double GetStartValueTolerance() const;

protected:
  ModelFitFunctorBase();
  ~ModelFitFunctorBase() override;

  // The fitted parameters for a checked configuration (initial has the
  // model's length, value the grid's). A failed fit returns an array of
  // NaN. debug receives the values named by GetDebugNames.
  virtual ParametersType DoModelFit(const InputPixelArrayType& value,
                                    const ModelBase* model,
                                    const ParametersType& initialParameters,
                                    DebugParameterMapType& debug) const = 0;
  // Names of the debug values the fit produces (without the flag check).
  virtual ParameterNamesType GetDebugNames() const = 0;

private:
  ModelFitFunctorBase(const ModelFitFunctorBase&) = delete;
  ModelFitFunctorBase& operator=(const ModelFitFunctorBase&) = delete;

  std::vector<std::pair<std::string, SVModelFitCostFunction::ConstPointer>> m_EvaluationParameters;
  bool m_DebugParameterMaps = false;
};
} // namespace vrex

#endif
