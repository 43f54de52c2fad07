/*
 * Computes a signal that stays at a baseline until a start time and then approaches a final value
 * exponentially. The order BAT, y_bl, y_fin, k ties the names to the indices read during
 * computation, so both must change together.
 */
#include "vrexExponentialSaturationModel.h"

#include <cmath>

namespace vrex
{
ExponentialSaturationModel::ExponentialSaturationModel() = default;
ExponentialSaturationModel::~ExponentialSaturationModel() = default;

std::string ExponentialSaturationModel::GetModelDisplayName() const
{
  return "Exponential Saturation Model";
}

ExponentialSaturationModel::ModelClassIDType ExponentialSaturationModel::GetClassID() const
{
  return "org.vrex.models.exponentialsaturation";
}

ExponentialSaturationModel::FunctionStringType ExponentialSaturationModel::GetFunctionString() const
{
  return "if x<BAT: y_bl, else: y_bl+(y_fin-y_bl)*(1-exp(-k*(x-BAT)))";
}

ExponentialSaturationModel::ParameterNamesType ExponentialSaturationModel::GetParameterNames() const
{
  return { "BAT", "y_bl", "y_fin", "k" };
}

ExponentialSaturationModel::ParamterUnitMapType ExponentialSaturationModel::GetParameterUnits() const
{
  return { { "BAT", "s" }, { "y_bl", "[y]" }, { "y_fin", "[y]" }, { "k", "1/s" } };
}

// The two branches meet at BAT, where the exponential term is 1 and the result is the baseline.
// With BAT 10, y_bl 2, y_fin 6 and k 0.1, time 5 gives 2, and time 20 gives 2 + 4 * (1 - exp(-1)),
// about 4.53.
ExponentialSaturationModel::ModelResultType ExponentialSaturationModel::ComputeModelfunction(
  const ParametersType& parameters) const
{
  const double bat = parameters[0];
  const double baseline = parameters[1];
  const double final = parameters[2];
  const double k = parameters[3];
  const TimeGridType& grid = this->GetTimeGrid();
  ModelResultType signal(grid.GetSize());
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
    signal[i] = grid[i] < bat ? baseline : baseline + (final - baseline) * (1.0 - std::exp(-k * (grid[i] - bat)));
  return signal;
}
} // namespace vrex
