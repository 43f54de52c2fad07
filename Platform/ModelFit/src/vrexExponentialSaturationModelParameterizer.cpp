/*
 * Supplies four start values for a saturation fit, in the model's order BAT, y_bl, y_fin, k.
 */
#include "vrexExponentialSaturationModelParameterizer.h"

#include "vrexStepModelStartValues.h"

namespace vrex
{
ExponentialSaturationModelParameterizer::ExponentialSaturationModelParameterizer() = default;
ExponentialSaturationModelParameterizer::~ExponentialSaturationModelParameterizer() = default;

ExponentialSaturationModelParameterizer::ParametersType ExponentialSaturationModelParameterizer::GetDefaultInitialParameterization() const
{
  ParametersType values(4);
  values[0] = detail::PointInGrid(this->GetDefaultTimeGrid(), 0.25, 0.0);
  values[1] = 0.0;
  // Differs from the baseline start: with equal values the curve would be flat, and neither BAT
  // nor k would affect it.
  values[2] = 1.0;
  values[3] = 0.1;
  return values;
}
} // namespace vrex
