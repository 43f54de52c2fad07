/*
 * Turns an image's time steps into a grid of their start times, divided by 1000.
 */
#include "vrexExtractTimeGrid.h"

namespace vrex
{
ModelTraitsInterface::TimeGridType ExtractTimeGrid(const BaseData* image)
{
  ModelTraitsInterface::TimeGridType grid;
  // Without an image or time geometry the grid stays empty; otherwise a step starting at 2500
  // yields 2.5.
  if (!image || !image->GetTimeGeometry())
    return grid;
  const TimeGeometry* time = image->GetTimeGeometry();
  grid.SetSize(static_cast<unsigned int>(time->CountTimeSteps()));
  for (unsigned int t = 0; t < grid.GetSize(); ++t)
    grid[t] = time->GetMinimumTimePoint(t) / 1000.0;
  return grid;
}
} // namespace vrex
