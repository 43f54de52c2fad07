#ifndef VREXFITOUTPUTTABLES_H
#define VREXFITOUTPUTTABLES_H

#include "vrexModelFitFunctorBase.h"
#include "vrexParameterFitImageGeneratorBase.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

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
// Which fitted parameters (the first outputs) ended at their start values:
// finite and within tolerance * max(1, |start|) of them, tolerance being
// the functor's GetStartValueTolerance (the resolution to which its solver
// tells parameters apart). A fit whose model does not change with a
// parameter (a zero AIF, a flat formula) leaves it exactly at its start.
inline std::vector<bool> ParametersAtStart(const ModelFitFunctorBase::OutputPixelArrayType& outputs,
                                           const ModelBase::ParametersType& start,
                                           double tolerance)
{
  std::vector<bool> atStart(start.GetSize(), false);
  for (unsigned int i = 0; i < start.GetSize() && i < outputs.GetSize(); ++i)
    atStart[i] = std::isfinite(outputs[i]) &&
                 std::abs(outputs[i] - start[i]) <= tolerance * std::max(1.0, std::abs(start[i]));
  return atStart;
}

// Whether a curve holds a NaN (1), an infinite value but no NaN (2) or
// neither (0): such curves are not fitted.
inline int NonFiniteKind(const itk::Array<double>& curve)
{
  int kind = 0;
  for (unsigned int i = 0; i < curve.GetSize(); ++i)
  {
    if (std::isnan(curve[i]))
      return 1;
    if (std::isinf(curve[i]))
      kind = 2;
  }
  return kind;
}

// Adds one fitted curve to a summary (single-threaded callers).
inline void CountFit(ParameterFitImageGeneratorBase::FitSummary& summary, const std::vector<bool>& atStart)
{
  ++summary.fittedCurves;
  bool all = !atStart.empty();
  for (std::size_t i = 0; i < atStart.size(); ++i)
  {
    summary.unmovedParameters[i] += atStart[i] ? 1 : 0;
    all = all && atStart[i];
  }
  summary.unmovedFits += all ? 1 : 0;
}
} // namespace detail
} // namespace vrex

#endif
