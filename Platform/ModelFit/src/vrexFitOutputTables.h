#ifndef VREXFITOUTPUTTABLES_H
#define VREXFITOUTPUTTABLES_H

#include "vrexModelFitFunctorBase.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace vrex
{
namespace detail
{
// Which table each of the functor's outputs for the model belongs to:
// 0 parameters, 1 derived, 2 criteria (debug outputs included), 3
// evaluation parameters.
inline std::vector<int> OutputTables(const ModelFitFunctorBase* functor, const ModelBase* model)
{
  std::vector<int> tables;
  tables.insert(tables.end(), model->GetNumberOfParameters(), 0);
  tables.insert(tables.end(), model->GetNumberOfDerivedParameters(), 1);
  tables.insert(tables.end(), functor->GetCriterionNames().size(), 2);
  tables.insert(tables.end(), functor->GetEvaluationParameterNames().size(), 3);
  tables.insert(tables.end(), functor->GetDebugParameterNames().size(), 2);
  return tables;
}

// Refuses names that occur twice among the outputs (a result image per name).
inline void CheckUniqueOutputNames(const std::vector<std::string>& names)
{
  std::map<std::string, int> seen;
  for (const auto& name : names)
    if (++seen[name] > 1)
      vrexThrow() << "The fit has two outputs named \"" << name << "\".";
}
// Whether a fit ended where it started: every fitted parameter (the first
// outputs) is finite and equal to its start value within 1e-9 relative
// (absolute below 1). That is far above the solver's parameter tolerance
// and far below its difference step, so a fit that took any step passes;
// a fit whose model does not change with its parameters (a zero AIF, a
// flat formula) stays exactly at its start.
inline bool EndedAtStartValues(const ModelFitFunctorBase::OutputPixelArrayType& outputs,
                               const ModelBase::ParametersType& start)
{
  if (outputs.GetSize() < start.GetSize())
    return false;
  for (unsigned int i = 0; i < start.GetSize(); ++i)
  {
    if (!std::isfinite(outputs[i]) || std::abs(outputs[i] - start[i]) > 1e-9 * std::max(1.0, std::abs(start[i])))
      return false;
  }
  return true;
}
} // namespace detail
} // namespace vrex

#endif
