/*
 * Provides start values in the model's order: y0, x0, b0, b1.
 */
#include "vrexTwoStepLinearModelParameterizer.h"

#include "vrexStepModelStartValues.h"

namespace vrex
{
TwoStepLinearModelParameterizer::TwoStepLinearModelParameterizer() = default;
TwoStepLinearModelParameterizer::~TwoStepLinearModelParameterizer() = default;

TwoStepLinearModelParameterizer::ParametersType TwoStepLinearModelParameterizer::GetDefaultInitialParameterization() const
{
  ParametersType values(4);
  values[0] = 0.0;
  // Half way through the grid, so 15 for a grid from 0 to 30.
  values[1] = detail::PointInGrid(this->GetDefaultTimeGrid(), 0.5, 10.0);
  values[2] = 0.0;
  values[3] = 1.0;
  return values;
}
} // namespace vrex
