/*
 * Measures a fit as the mean of the squared differences between sample and model curve. For the
 * sample 1, 2, 3 and the model curve 1, 2, 5 the result is (0 + 0 + 4) / 3 = 1.33.
 */
#include "vrexNormalizedSumOfSquaredDifferencesFitCostFunction.h"

#include <limits>

namespace vrex
{
NormalizedSumOfSquaredDifferencesFitCostFunction::NormalizedSumOfSquaredDifferencesFitCostFunction() = default;
NormalizedSumOfSquaredDifferencesFitCostFunction::~NormalizedSumOfSquaredDifferencesFitCostFunction() = default;

NormalizedSumOfSquaredDifferencesFitCostFunction::MeasureType
NormalizedSumOfSquaredDifferencesFitCostFunction::CalcMeasure(const SignalType& sample,
                                                              const SignalType& modelSignal) const
{
  // An empty sample has no mean, so the result is NaN. Past this point modelSignal must be at
  // least as long as the sample.
  if (sample.GetSize() == 0)
    return std::numeric_limits<double>::quiet_NaN();
  double sum = 0.0;
  for (unsigned int i = 0; i < sample.GetSize(); ++i)
  {
    const double difference = sample[i] - modelSignal[i];
    sum += difference * difference;
  }
  return sum / sample.GetSize();
}
} // namespace vrex
