/*
 * Supplies the fallback for position-dependent start values: the overload that also receives a
 * geometry ignores it and forwards to the one taking only the position.
 */
#include "vrexInitialParameterizationDelegateBase.h"

namespace vrex
{
InitialParameterizationDelegateBase::InitialParameterizationDelegateBase() = default;
InitialParameterizationDelegateBase::~InitialParameterizationDelegateBase() = default;

InitialParameterizationDelegateBase::ParametersType InitialParameterizationDelegateBase::GetInitialParameterization(
  const IndexType& currentPosition, const BaseGeometry*) const
{
  return this->GetInitialParameterization(currentPosition);
}
} // namespace vrex
