/*
 * Measures how long after the first grid point a curve has its largest sample.
 */
#include "vrexTimeToPeakCurveDescriptionParameter.h"

#include "vrexCurveIntegrals.h"

#include <limits>

namespace vrex
{
TimeToPeakCurveDescriptionParameter::TimeToPeakCurveDescriptionParameter() = default;
TimeToPeakCurveDescriptionParameter::~TimeToPeakCurveDescriptionParameter() = default;

TimeToPeakCurveDescriptionParameter::DescriptionParameterNamesType TimeToPeakCurveDescriptionParameter::GetDescriptionParameterNames() const
{
  return { "TimeToPeak" };
}

TimeToPeakCurveDescriptionParameter::DescriptionParameterResultsType TimeToPeakCurveDescriptionParameter::ComputeCurveDescriptionParameter(const CurveType& curve,
                                                                         const CurveGridType& grid) const
{
  // Subtracting the first point makes the result independent of the grid's origin: with times 10,
  // 20, 30 and the maximum at 20 it is 10. The grid needs a point for each curve sample.
  return { grid[detail::IndexOfMaximum(curve)] - grid[0] };
}
} // namespace vrex
