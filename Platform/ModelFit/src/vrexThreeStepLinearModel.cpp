/*
 * Computes a flat baseline up to x0, a line of slope b0 up to x1 and a line of slope b1 after it,
 * for each point of the time grid. The segments meet at both change points. Parameters are read by
 * position, so the indices in ComputeModelfunction must follow the order of GetParameterNames.
 */
#include "vrexThreeStepLinearModel.h"

#include <algorithm>

namespace vrex
{
ThreeStepLinearModel::ThreeStepLinearModel() = default;
ThreeStepLinearModel::~ThreeStepLinearModel() = default;

std::string ThreeStepLinearModel::GetModelDisplayName() const
{
  return "Three Step Linear Model";
}

ThreeStepLinearModel::ModelClassIDType ThreeStepLinearModel::GetClassID() const
{
  return "org.vrex.models.threesteplinear";
}

ThreeStepLinearModel::FunctionStringType ThreeStepLinearModel::GetFunctionString() const
{
  return "if x<x0: y_bl, if x0<=x<x1: y_bl+b0*(x-x0), else: y_bl+b0*(x1-x0)+b1*(x-x1)";
}

ThreeStepLinearModel::ParameterNamesType ThreeStepLinearModel::GetParameterNames() const
{
  return { "y_bl", "x0", "x1", "b0", "b1" };
}

ThreeStepLinearModel::ParamterUnitMapType ThreeStepLinearModel::GetParameterUnits() const
{
  return { { "y_bl", "[y]" }, { "x0", "s" }, { "x1", "s" }, { "b0", "[y]/s" }, { "b1", "[y]/s" } };
}

ThreeStepLinearModel::ModelResultType ThreeStepLinearModel::ComputeModelfunction(
  const ParametersType& parameters) const
{
  const double baseline = parameters[0];
  const double x0 = parameters[1];
  // A fit may try x1 below x0. Raising it to x0 drops the middle segment: x0=10 and x1=4 give
  // baseline + b1*(x-10) from 10 on.
  const double x1 = std::max(parameters[1], parameters[2]);
  const double b0 = parameters[3];
  const double b1 = parameters[4];
  const TimeGridType& grid = this->GetTimeGrid();
  ModelResultType signal(grid.GetSize());
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
  {
    const double x = grid[i];
    if (x < x0)
      signal[i] = baseline;
    else if (x < x1)
      signal[i] = baseline + b0 * (x - x0);
    else
      signal[i] = baseline + b0 * (x1 - x0) + b1 * (x - x1);
  }
  return signal;
}
} // namespace vrex
