/*
 * Evaluates a straight line on the model's time grid and derives where it crosses zero; index 0 is
 * the slope and index 1 the offset, an order the name list and both computations must share.
 */
#include "vrexLinearModel.h"

#include <limits>

namespace vrex
{
LinearModel::LinearModel() = default;
LinearModel::~LinearModel() = default;

std::string LinearModel::GetModelDisplayName() const
{
  return "Linear Model";
}

LinearModel::ModelClassIDType LinearModel::GetClassID() const
{
  return "org.vrex.models.linear";
}

LinearModel::FunctionStringType LinearModel::GetFunctionString() const
{
  return "slope*x+offset";
}

LinearModel::ParameterNamesType LinearModel::GetParameterNames() const
{
  return { "slope", "offset" };
}

LinearModel::ParamterUnitMapType LinearModel::GetParameterUnits() const
{
  return { { "slope", "[y]/s" }, { "offset", "[y]" } };
}

LinearModel::DerivedParameterNamesType LinearModel::GetDerivedParameterNames() const
{
  return { "x-intercept" };
}

LinearModel::DerivedParamterUnitMapType LinearModel::GetDerivedParameterUnits() const
{
  return { { "x-intercept", "s" } };
}

LinearModel::ModelResultType LinearModel::ComputeModelfunction(const ParametersType& parameters) const
{
  const TimeGridType& grid = this->GetTimeGrid();
  ModelResultType signal(grid.GetSize());
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
    signal[i] = parameters[1] + parameters[0] * grid[i];
  return signal;
}

LinearModel::DerivedParameterMapType LinearModel::ComputeDerivedParameters(const ParametersType& parameters) const
{
  // Solving slope*x+offset = 0 gives x = -offset/slope, so slope 2 and offset -6 yield 3. A slope
  // of exactly 0 has no single crossing and yields NaN instead of a division by zero.
  const double intercept =
    parameters[0] == 0.0 ? std::numeric_limits<double>::quiet_NaN() : -parameters[1] / parameters[0];
  return { { "x-intercept", intercept } };
}
} // namespace vrex
