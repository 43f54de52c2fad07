/*
 * Turns a concrete factory's parameterizer into a guaranteed non-null result, throwing if none was
 * made; unless overridden, the default constraints are null, meaning the factory supplies no
 * checker.
 */
#include "vrexModelFactoryBase.h"

namespace vrex
{
ModelFactoryBase::ModelFactoryBase() = default;
ModelFactoryBase::~ModelFactoryBase() = default;

ConstraintCheckerBase::Pointer ModelFactoryBase::GetDefaultConstraints() const
{
  return nullptr;
}

ModelParameterizerBase::Pointer ModelFactoryBase::CreateParameterizer(const modelFit::ModelFitInfo* fit) const
{
  ModelParameterizerBase::Pointer parameterizer = this->DoCreateParameterizer(fit);
  if (!parameterizer)
    vrexThrow() << "The factory of \"" << this->GetModelDisplayName() << "\" made no parameterizer.";
  return parameterizer;
}
} // namespace vrex
