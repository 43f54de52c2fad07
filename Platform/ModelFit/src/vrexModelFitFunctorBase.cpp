/*
 * Runs the fit of one curve and packs the outcome into a flat array. Compute checks the inputs,
 * leaves the optimization to DoModelFit and then writes fitted parameters, derived parameters,
 * chi-square, evaluation parameters and debug values, in that order. GetParameterNames lists the
 * names in the same order, so a value and its name share an index; a change to one order must be
 * made in the other. The registered evaluation parameters and the debug switch decide the layout,
 * so they must not change between asking for the names and reading the results.
 */
#include "vrexModelFitFunctorBase.h"

#include "vrexModelFitNumerics.h"

#include <cmath>
#include <limits>

namespace vrex
{
ModelFitFunctorBase::ModelFitFunctorBase() = default;
ModelFitFunctorBase::~ModelFitFunctorBase() = default;

ModelFitFunctorBase::OutputPixelArrayType ModelFitFunctorBase::Compute(const InputPixelArrayType& value,
                                                                      const ModelBase* model,
                                                                      const ParametersType& initialParameters) const
{
  if (!model)
    vrexThrow() << "Cannot fit without a model.";
  // The residuals pair samples and curve points by index, so both need the same length.
  if (value.GetSize() != model->GetTimeGrid().GetSize())
    vrexThrow() << "Cannot fit a signal of " << value.GetSize() << " values to a model on a time grid of "
                << model->GetTimeGrid().GetSize() << " points.";
  const unsigned int parameterCount = static_cast<unsigned int>(model->GetNumberOfParameters());
  if (initialParameters.GetSize() != parameterCount)
    vrexThrow() << "Model \"" << model->GetModelDisplayName() << "\" takes " << parameterCount
                << " start values, but " << initialParameters.GetSize() << " were given.";

  DebugParameterMapType debug;
  ParametersType fitted = this->DoModelFit(value, model, initialParameters, debug);

  const ParameterNamesType derivedNames = model->GetDerivedParameterNames();
  const ParameterNamesType debugNames = this->GetDebugParameterNames();
  OutputPixelArrayType result(
    static_cast<unsigned int>(parameterCount + derivedNames.size() + 1 + m_EvaluationParameters.size() +
                              debugNames.size()));
  // A failed fit skips the result block below, so this fill is what marks its parameters, derived
  // values, criterion and evaluation values as NaN.
  result.Fill(std::numeric_limits<double>::quiet_NaN());

  ModelBase::ModelResultType curve;
  bool failed = fitted.GetSize() != parameterCount || !detail::AllFinite(fitted);
  if (!failed)
  {
    // Finite parameters can still give a curve with infinite or NaN points, which would spoil
    // chi-square, so that also counts as failure.
    curve = model->GetSignal(fitted);
    failed = !detail::AllFinite(curve);
  }
  unsigned int out = 0;
  if (!failed)
  {
    for (unsigned int i = 0; i < parameterCount; ++i)
      result[out++] = fitted[i];
    const auto derived = model->GetDerivedParameters(fitted);
    for (const auto& name : derivedNames)
    {
      // Looked up by name, so the model may fill its map in any order; a missing entry still takes
      // its slot and keeps later indices right.
      const auto found = derived.find(name);
      result[out++] = found == derived.end() ? std::numeric_limits<double>::quiet_NaN() : found->second;
    }
    // Plain sum of squared residuals without weights or normalization: residuals of 1 and -2 give
    // 5.
    double chiSquare = 0.0;
    for (unsigned int i = 0; i < value.GetSize(); ++i)
      chiSquare += (value[i] - curve[i]) * (value[i] - curve[i]);
    result[out++] = chiSquare;
    for (const auto& entry : m_EvaluationParameters)
      result[out++] = entry.second->GetValue(value, curve);
  }
  // Set afresh because after a failed fit the index is still 0. With 2 parameters, 1 derived value
  // and no evaluation parameters the debug block starts at 2 + 1 + 1 + 0 = 4. Debug values are
  // thus reported for failed fits too.
  out = static_cast<unsigned int>(parameterCount + derivedNames.size() + 1 + m_EvaluationParameters.size());
  for (const auto& name : debugNames)
  {
    const auto found = debug.find(name);
    result[out++] = found == debug.end() ? std::numeric_limits<double>::quiet_NaN() : found->second;
  }
  return result;
}

double ModelFitFunctorBase::GetStartValueTolerance() const
{
  return 1e-9;
}

ModelFitFunctorBase::ParameterNamesType ModelFitFunctorBase::GetParameterNames(const ModelBase* model) const
{
  if (!model)
    vrexThrow() << "Cannot name the outputs of a fit without a model.";
  ParameterNamesType names = model->GetParameterNames();
  // The list order here must mirror the write order in Compute.
  for (const auto& list : { model->GetDerivedParameterNames(), this->GetCriterionNames(),
                            this->GetEvaluationParameterNames(), this->GetDebugParameterNames() })
    names.insert(names.end(), list.begin(), list.end());
  return names;
}

unsigned int ModelFitFunctorBase::GetNumberOfOutputs(const ModelBase* model) const
{
  return static_cast<unsigned int>(this->GetParameterNames(model).size());
}

ModelFitFunctorBase::ParameterNamesType ModelFitFunctorBase::GetCriterionNames() const
{
  return { CriterionChiSquareName() };
}

ModelFitFunctorBase::ParameterNamesType ModelFitFunctorBase::GetEvaluationParameterNames() const
{
  ParameterNamesType names;
  for (const auto& entry : m_EvaluationParameters)
    names.push_back(entry.first);
  return names;
}

ModelFitFunctorBase::ParameterNamesType ModelFitFunctorBase::GetDebugParameterNames() const
{
  // With the switch off there are no names, so Compute reserves no slots and drops whatever
  // DoModelFit put in the debug map.
  return m_DebugParameterMaps ? this->GetDebugNames() : ParameterNamesType();
}

void ModelFitFunctorBase::RegisterEvaluationParameter(const std::string& name,
                                                      SVModelFitCostFunction* evaluationCostFunction)
{
  if (!evaluationCostFunction || name.empty())
    vrexThrow() << "An evaluation parameter needs a name and a cost function.";
  // A known name gets its cost function replaced in place, so its output index stays the same; a
  // new name goes to the end.
  for (auto& entry : m_EvaluationParameters)
  {
    if (entry.first == name)
    {
      entry.second = evaluationCostFunction;
      this->Modified();
      return;
    }
  }
  m_EvaluationParameters.emplace_back(name, evaluationCostFunction);
  this->Modified();
}

const SVModelFitCostFunction* ModelFitFunctorBase::GetEvaluationParameterCostFunction(const std::string& name) const
{
  for (const auto& entry : m_EvaluationParameters)
    if (entry.first == name)
      return entry.second;
  // An unknown name is answered with null rather than an exception, so callers have to test the
  // result.
  return nullptr;
}

void ModelFitFunctorBase::ResetEvaluationParameters()
{
  m_EvaluationParameters.clear();
  this->Modified();
}

void ModelFitFunctorBase::SetDebugParameterMaps(bool on)
{
  m_DebugParameterMaps = on;
  this->Modified();
}
} // namespace vrex
