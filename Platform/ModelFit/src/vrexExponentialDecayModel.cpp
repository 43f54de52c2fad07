/*
 * Describes a two-parameter exponential decay and evaluates it on the model's time grid. The
 * names, units and formula text must stay in step with the computation, which addresses parameters
 * by position.
 */
#include "vrexExponentialDecayModel.h"

#include <cmath>

namespace vrex
{
ExponentialDecayModel::ExponentialDecayModel() = default;
ExponentialDecayModel::~ExponentialDecayModel() = default;

std::string ExponentialDecayModel::GetModelDisplayName() const
{
  return "Exponential Decay Model";
}

ExponentialDecayModel::ModelClassIDType ExponentialDecayModel::GetClassID() const
{
  return "org.vrex.models.exponentialdecay";
}

ExponentialDecayModel::FunctionStringType ExponentialDecayModel::GetFunctionString() const
{
  return "y0*exp(-x/lambda)";
}

// The order fixes the positions ComputeModelfunction reads: y0 at 0, lambda at 1.
ExponentialDecayModel::ParameterNamesType ExponentialDecayModel::GetParameterNames() const
{
  return { "y0", "lambda" };
}

ExponentialDecayModel::ParamterUnitMapType ExponentialDecayModel::GetParameterUnits() const
{
  return { { "y0", "[y]" }, { "lambda", "s" } };
}

ExponentialDecayModel::ModelResultType ExponentialDecayModel::ComputeModelfunction(
  const ParametersType& parameters) const
{
  const TimeGridType& grid = this->GetTimeGrid();
  ModelResultType signal(grid.GetSize());
  // lambda is the time in which the signal falls to 1/e: y0 = 100 and lambda = 2 give 100 at x = 0
  // and about 36.8 at x = 2.
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
    signal[i] = parameters[0] * std::exp(-grid[i] / parameters[1]);
  return signal;
}
} // namespace vrex
