#ifndef VREXFITOUTPUTTABLES_H
#define VREXFITOUTPUTTABLES_H

#include "vrexModelFitFunctorBase.h"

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
} // namespace detail
} // namespace vrex

#endif
