/*
 * Reduces a curve to its largest sample. The value is taken at a sampled point without
 * interpolation, so the grid plays no part, and the single result belongs to the single name by
 * position.
 */
#include "vrexMaximumCurveDescriptionParameter.h"

#include "vrexCurveIntegrals.h"

#include <limits>

namespace vrex
{
MaximumCurveDescriptionParameter::MaximumCurveDescriptionParameter() = default;
MaximumCurveDescriptionParameter::~MaximumCurveDescriptionParameter() = default;

MaximumCurveDescriptionParameter::DescriptionParameterNamesType MaximumCurveDescriptionParameter::GetDescriptionParameterNames() const
{
  return { "Maximum" };
}

MaximumCurveDescriptionParameter::DescriptionParameterResultsType MaximumCurveDescriptionParameter::ComputeCurveDescriptionParameter(const CurveType& curve,
                                                                         const CurveGridType& grid) const
{
  (void)grid;
  return { curve[detail::IndexOfMaximum(curve)] };
}
} // namespace vrex
