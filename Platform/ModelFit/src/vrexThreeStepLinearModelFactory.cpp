/*
 * Supplies a new parameterizer for the three step model on each request; the fit info passed in
 * has no influence on it.
 */
#include "vrexThreeStepLinearModelFactory.h"

#include "vrexThreeStepLinearModelParameterizer.h"

namespace vrex
{
ThreeStepLinearModelFactory::ThreeStepLinearModelFactory() = default;
ThreeStepLinearModelFactory::~ThreeStepLinearModelFactory() = default;

ModelParameterizerBase::Pointer ThreeStepLinearModelFactory::DoCreateParameterizer(const modelFit::ModelFitInfo*) const
{
  return ThreeStepLinearModelParameterizer::New().GetPointer();
}
} // namespace vrex
