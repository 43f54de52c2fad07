/*
 * Checks a curve against its grid before handing it to the computation of the concrete description
 * parameter. That computation can therefore count on equal lengths and at least one sample.
 */
#include "vrexCurveDescriptionParameterBase.h"

#include <vrexException.h>

#include <limits>

namespace vrex
{
CurveDescriptionParameterBase::CurveDescriptionParameterBase() = default;
CurveDescriptionParameterBase::~CurveDescriptionParameterBase() = default;

CurveDescriptionParameterBase::DescriptionParameterResultsType CurveDescriptionParameterBase::
  GetCurveDescriptionParameter(const CurveType& curve, const CurveGridType& grid) const
{
  if (curve.GetSize() != grid.GetSize())
    vrexThrow() << "Cannot describe a curve of " << curve.GetSize() << " values on a grid of " << grid.GetSize()
                << " points.";
  // One NaN per name keeps the number of results equal to the number of names.
  if (curve.GetSize() == 0)
    return DescriptionParameterResultsType(this->GetDescriptionParameterNames().size(),
                                           std::numeric_limits<double>::quiet_NaN());
  return this->ComputeCurveDescriptionParameter(curve, grid);
}
} // namespace vrex
