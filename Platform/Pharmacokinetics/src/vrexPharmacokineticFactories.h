#ifndef VREXPHARMACOKINETICFACTORIES_H
#define VREXPHARMACOKINETICFACTORIES_H

#include <vrexModelBase.h>
#include <vrexModelFitInfo.h>
#include <vrexSimpleBarrierConstraintChecker.h>

#include <cmath>

namespace vrex
{
namespace detail
{
// Hard barriers from the model's physical ranges (GetParameterRanges), in
// parameter order: a lower barrier at each finite lower bound, an upper one
// at each finite upper bound, and, for two fractions (parameters within
// 0..1), their sum <= 1.
inline SimpleBarrierConstraintChecker::Pointer PharmacokineticConstraints(const ModelBase& model)
{
  auto checker = SimpleBarrierConstraintChecker::New();
  const auto names = model.GetParameterNames();
  const auto ranges = model.GetParameterRanges();
  std::vector<unsigned int> fractions;
  for (unsigned int i = 0; i < names.size(); ++i)
  {
    const auto found = ranges.find(names[i]);
    if (found == ranges.end())
      continue;
    if (std::isfinite(found->second.lower))
      checker->SetLowerBarrier(i, found->second.lower);
    if (std::isfinite(found->second.upper))
      checker->SetUpperBarrier(i, found->second.upper);
    if (found->second.lower == 0.0 && found->second.upper == 1.0)
      fractions.push_back(i);
  }
  if (fractions.size() == 2)
    checker->SetUpperSumBarrier(fractions, 1.0);
  return checker;
}

// The AIF parameterizer of a model, configured from the fit when given.
template <class TParameterizer>
ModelParameterizerBase::Pointer MakeAIFParameterizer(const modelFit::ModelFitInfo* fit)
{
  auto parameterizer = TParameterizer::New();
  if (fit)
    parameterizer->ConfigureFromFit(*fit);
  return parameterizer.GetPointer();
}
} // namespace detail
} // namespace vrex

#endif
