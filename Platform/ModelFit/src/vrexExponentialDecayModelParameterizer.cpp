/*
 * Supplies the start values of an exponential decay fit: two parameters, both 1.0, taken neither
 * from the time grid nor from the signal.
 */
#include "vrexExponentialDecayModelParameterizer.h"

namespace vrex
{
ExponentialDecayModelParameterizer::ExponentialDecayModelParameterizer() = default;
ExponentialDecayModelParameterizer::~ExponentialDecayModelParameterizer() = default;

ExponentialDecayModelParameterizer::ParametersType ExponentialDecayModelParameterizer::GetDefaultInitialParameterization() const
{
  ParametersType values(2);
  values[0] = 1.0;
  values[1] = 1.0;
  return values;
}
} // namespace vrex
