/*
 * Computes two straight lines joined at x0, for each point of the time grid. The four parameters
 * are read by position, so the indices in ComputeModelfunction must follow the order of
 * GetParameterNames.
 */
#include "vrexTwoStepLinearModel.h"

namespace vrex
{
TwoStepLinearModel::TwoStepLinearModel() = default;
TwoStepLinearModel::~TwoStepLinearModel() = default;

std::string TwoStepLinearModel::GetModelDisplayName() const
{
  return "Two Step Linear Model";
}

TwoStepLinearModel::ModelClassIDType TwoStepLinearModel::GetClassID() const
{
  return "org.vrex.models.twosteplinear";
}

TwoStepLinearModel::FunctionStringType TwoStepLinearModel::GetFunctionString() const
{
  return "if x<x0: y0+b0*x, else: y0+b0*x0+b1*(x-x0)";
}

TwoStepLinearModel::ParameterNamesType TwoStepLinearModel::GetParameterNames() const
{
  return { "y0", "x0", "b0", "b1" };
}

TwoStepLinearModel::ParamterUnitMapType TwoStepLinearModel::GetParameterUnits() const
{
  return { { "y0", "[y]" }, { "x0", "s" }, { "b0", "[y]/s" }, { "b1", "[y]/s" } };
}

TwoStepLinearModel::ModelResultType TwoStepLinearModel::ComputeModelfunction(const ParametersType& parameters) const
{
  const double y0 = parameters[0];
  const double x0 = parameters[1];
  const double b0 = parameters[2];
  const double b1 = parameters[3];
  const TimeGridType& grid = this->GetTimeGrid();
  ModelResultType signal(grid.GetSize());
  // The second branch starts from the first line's value at x0, which keeps the curve continuous:
  // y0=1, x0=10, b0=2, b1=3 give 21 at 10 and 24 at 11.
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
    signal[i] = grid[i] < x0 ? y0 + b0 * grid[i] : y0 + b0 * x0 + b1 * (grid[i] - x0);
  return signal;
}
} // namespace vrex
