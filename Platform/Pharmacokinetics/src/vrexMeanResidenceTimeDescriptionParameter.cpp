/*
 * Computes the mean residence time of a curve as the quotient of two trapezoid integrals over the
 * same grid, which differ only in the flag passed.
 */
#include "vrexMeanResidenceTimeDescriptionParameter.h"

#include "vrexCurveIntegrals.h"

#include <limits>

namespace vrex
{
MeanResidenceTimeDescriptionParameter::MeanResidenceTimeDescriptionParameter() = default;
MeanResidenceTimeDescriptionParameter::~MeanResidenceTimeDescriptionParameter() = default;

MeanResidenceTimeDescriptionParameter::DescriptionParameterNamesType MeanResidenceTimeDescriptionParameter::GetDescriptionParameterNames() const
{
  return { "MRT" };
}

MeanResidenceTimeDescriptionParameter::DescriptionParameterResultsType MeanResidenceTimeDescriptionParameter::ComputeCurveDescriptionParameter(const CurveType& curve,
                                                                         const CurveGridType& grid) const
{
  // The area is the divisor: a curve of zeros, or one whose positive and negative parts cancel
  // exactly, gives NaN instead of a division by zero.
  const double auc = detail::Trapezoid(curve, grid, false);
  return { auc == 0.0 ? std::numeric_limits<double>::quiet_NaN() : detail::Trapezoid(curve, grid, true) / auc };
}
} // namespace vrex
