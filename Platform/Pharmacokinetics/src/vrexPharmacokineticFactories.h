#ifndef VREXPHARMACOKINETICFACTORIES_H
#define VREXPHARMACOKINETICFACTORIES_H

#include <vrexModelFitInfo.h>
#include <vrexSimpleBarrierConstraintChecker.h>

namespace vrex
{
namespace detail
{
// Hard barriers: rates (the listed parameters) >= 0, fractions within
// [0, 1], and the sum of the fractions <= 1 when there are two.
inline SimpleBarrierConstraintChecker::Pointer PharmacokineticConstraints(const std::vector<unsigned int>& rates,
                                                                         const std::vector<unsigned int>& fractions)
{
  auto checker = SimpleBarrierConstraintChecker::New();
  for (const unsigned int rate : rates)
    checker->SetLowerBarrier(rate, 0.0);
  for (const unsigned int fraction : fractions)
  {
    checker->SetLowerBarrier(fraction, 0.0);
    checker->SetUpperBarrier(fraction, 1.0);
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
