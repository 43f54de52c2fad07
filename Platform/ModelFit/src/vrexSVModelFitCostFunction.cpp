/*
 * Compares a sample with a model curve and leaves the formula to CalcMeasure. GetValue checks
 * first that both have the same length, so CalcMeasure can index them in step.
 */
#include "vrexSVModelFitCostFunction.h"

#include <vrexException.h>

namespace vrex
{
SVModelFitCostFunction::SVModelFitCostFunction() = default;
SVModelFitCostFunction::~SVModelFitCostFunction() = default;

SVModelFitCostFunction::MeasureType SVModelFitCostFunction::GetValue(const SignalType& sample,
                                                                     const SignalType& modelSignal) const
{
  if (sample.GetSize() != modelSignal.GetSize())
    vrexThrow() << "Cannot compare a sample of " << sample.GetSize() << " values with a model curve of "
                << modelSignal.GetSize() << " values.";
  return this->CalcMeasure(sample, modelSignal);
}
} // namespace vrex
