/*
 * Reduces a curve to one number, the trapezoid integral of time times value. For times 0, 1, 2 and
 * values 0, 2, 2 the products are 0, 2, 4 and the result is 1 + 3 = 4. A single sample gives 0.
 */
#include "vrexAreaUnderFirstMomentDescriptionParameter.h"

#include "vrexCurveIntegrals.h"

#include <limits>

namespace vrex
{
AreaUnderFirstMomentDescriptionParameter::AreaUnderFirstMomentDescriptionParameter() = default;
AreaUnderFirstMomentDescriptionParameter::~AreaUnderFirstMomentDescriptionParameter() = default;

AreaUnderFirstMomentDescriptionParameter::DescriptionParameterNamesType AreaUnderFirstMomentDescriptionParameter::GetDescriptionParameterNames() const
{
  return { "AUMC" };
}

AreaUnderFirstMomentDescriptionParameter::DescriptionParameterResultsType AreaUnderFirstMomentDescriptionParameter::ComputeCurveDescriptionParameter(const CurveType& curve,
                                                                         const CurveGridType& grid) const
{
  return { detail::Trapezoid(curve, grid, true) };
}
} // namespace vrex
