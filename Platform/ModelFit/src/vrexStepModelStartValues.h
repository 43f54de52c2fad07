#ifndef VREXSTEPMODELSTARTVALUES_H
#define VREXSTEPMODELSTARTVALUES_H

#include "vrexModelTraitsInterface.h"

namespace vrex
{
namespace detail
{
// The point at fraction of the grid's range (first to last value), or
// fallback for an empty grid: start values of change points that lie
// inside the time grid.
inline double PointInGrid(const ModelTraitsInterface::TimeGridType& grid, double fraction, double fallback)
{
  if (grid.GetSize() == 0)
    return fallback;
  const double first = grid[0];
  const double last = grid[grid.GetSize() - 1];
  return first + fraction * (last - first);
}
} // namespace detail
} // namespace vrex

#endif
