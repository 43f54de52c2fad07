/*
 * Starts a fit from the line y = x, with slope 1 at index 0 and offset 0 at index 1.
 */
#include "vrexLinearModelParameterizer.h"

namespace vrex
{
LinearModelParameterizer::LinearModelParameterizer() = default;
LinearModelParameterizer::~LinearModelParameterizer() = default;

LinearModelParameterizer::ParametersType LinearModelParameterizer::GetDefaultInitialParameterization() const
{
  ParametersType values(2);
  values[0] = 1.0;
  values[1] = 0.0;
  return values;
}
} // namespace vrex
