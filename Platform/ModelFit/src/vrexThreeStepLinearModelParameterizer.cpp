/*
 * Provides start values in the order the three step model reads them: baseline, two change points,
 * two slopes.
 */
#include "vrexThreeStepLinearModelParameterizer.h"

#include "vrexStepModelStartValues.h"

namespace vrex
{
ThreeStepLinearModelParameterizer::ThreeStepLinearModelParameterizer() = default;
ThreeStepLinearModelParameterizer::~ThreeStepLinearModelParameterizer() = default;

ThreeStepLinearModelParameterizer::ParametersType ThreeStepLinearModelParameterizer::GetDefaultInitialParameterization() const
{
  ParametersType values(5);
  values[0] = 0.0;
  // On a grid from 0 to 30 the change points start at 10 and 20, x0 before x1.
  values[1] = detail::PointInGrid(this->GetDefaultTimeGrid(), 1.0 / 3.0, 10.0);
  values[2] = detail::PointInGrid(this->GetDefaultTimeGrid(), 2.0 / 3.0, 20.0);
  values[3] = 1.0;
  values[4] = 0.0;
  return values;
}
} // namespace vrex
