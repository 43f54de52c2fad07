#ifndef VREXFITOUTPUTTABLES_H
#define VREXFITOUTPUTTABLES_H

#include "vrexModelFitFunctorBase.h"
#include "vrexParameterFitImageGeneratorBase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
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
// Which fitted parameters (the first outputs) the solver left at their
// start values: bit-equal to them. A solver that takes no accepted step
// returns its start unchanged, and one that moves changes what it moves; a
// value that only lies near its start (a parameter the data hardly
// determine) has moved.
inline std::vector<bool> ParametersAtStart(const ModelFitFunctorBase::OutputPixelArrayType& outputs,
                                           const ModelBase::ParametersType& start)
{
  std::vector<bool> atStart(start.GetSize(), false);
  for (unsigned int i = 0; i < start.GetSize() && i < outputs.GetSize(); ++i)
    atStart[i] = outputs[i] == start[i];
  return atStart;
}

// The model's physical range of each parameter in parameter order (lower,
// upper; infinite where there is no bound).
inline std::vector<std::pair<double, double>> ParameterRanges(const ModelBase* model)
{
  const double unbounded = std::numeric_limits<double>::infinity();
  const auto names = model->GetParameterNames();
  const auto ranges = model->GetParameterRanges();
  std::vector<std::pair<double, double>> result(names.size(), { -unbounded, unbounded });
  for (std::size_t i = 0; i < names.size(); ++i)
  {
    const auto found = ranges.find(names[i]);
    if (found != ranges.end())
      result[i] = { found->second.lower, found->second.upper };
  }
  return result;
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

// Adds one fitted curve (its outputs, the parameters first, and its start
// values) to a summary (single-threaded callers).
inline void CountFit(ParameterFitImageGeneratorBase::FitSummary& summary,
                     const ModelFitFunctorBase::OutputPixelArrayType& outputs,
                     const ModelBase::ParametersType& start)
{
  ++summary.fittedCurves;
  const std::vector<bool> atStart = ParametersAtStart(outputs, start);
  bool all = !atStart.empty();
  bool finite = false;
  for (std::size_t i = 0; i < atStart.size(); ++i)
  {
    summary.unmovedParameters[i] += atStart[i] ? 1 : 0;
    all = all && atStart[i];
    const double value = outputs[static_cast<unsigned int>(i)];
    finite = finite || std::isfinite(value);
    if (i < summary.parameterRanges.size() && std::isfinite(value) &&
        (value < summary.parameterRanges[i].first || value > summary.parameterRanges[i].second))
      ++summary.outsideRange[i];
  }
  summary.unmovedFits += all ? 1 : 0;
  summary.curvesWithValues += finite ? 1 : 0;
}

// Sets the names, ranges and per-parameter counters of a new summary.
inline void StartSummary(ParameterFitImageGeneratorBase::FitSummary& summary, const ModelBase* model)
{
  summary.parameterNames = model->GetParameterNames();
  summary.unmovedParameters.assign(summary.parameterNames.size(), 0);
  summary.parameterRanges = ParameterRanges(model);
  summary.outsideRange.assign(summary.parameterNames.size(), 0);
}
} // namespace detail
} // namespace vrex

#endif
