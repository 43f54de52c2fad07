/*
 * Stores one set of start values and returns it for every index, so all voxels start a fit from
 * the same point. Setting new values also marks the object modified.
 */
#include "vrexValueBasedParameterizationDelegate.h"

namespace vrex
{
ValueBasedParameterizationDelegate::ValueBasedParameterizationDelegate() = default;
ValueBasedParameterizationDelegate::~ValueBasedParameterizationDelegate() = default;

void ValueBasedParameterizationDelegate::SetInitialParameterization(const ParametersType& parameters)
{
  m_Parameters = parameters;
  this->Modified();
}

ValueBasedParameterizationDelegate::ParametersType ValueBasedParameterizationDelegate::GetInitialParameterization(
  const IndexType&) const
{
  return m_Parameters;
}
} // namespace vrex
