/*
 * Reduces a curve to one number, its trapezoid integral over the grid. For times 0, 1, 2 and
 * values 0, 2, 2 the result is 1 + 2 = 3. A single sample has no interval and gives 0.
 */
#include "vrexAreaUnderTheCurveDescriptionParameter.h"

#include "vrexCurveIntegrals.h"

#include <limits>

namespace vrex
{
AreaUnderTheCurveDescriptionParameter::AreaUnderTheCurveDescriptionParameter() = default;
AreaUnderTheCurveDescriptionParameter::~AreaUnderTheCurveDescriptionParameter() = default;

AreaUnderTheCurveDescriptionParameter::DescriptionParameterNamesType AreaUnderTheCurveDescriptionParameter::GetDescriptionParameterNames() const
{
  return { "AUC" };
}

AreaUnderTheCurveDescriptionParameter::DescriptionParameterResultsType AreaUnderTheCurveDescriptionParameter::ComputeCurveDescriptionParameter(const CurveType& curve,
                                                                         const CurveGridType& grid) const
{
  return { detail::Trapezoid(curve, grid, false) };
}
} // namespace vrex
