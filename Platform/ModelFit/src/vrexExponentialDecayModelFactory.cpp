/*
 * Builds the parameterizer for the exponential decay model; the fit description is ignored, so the
 * result is a newly created object with its default settings.
 */
#include "vrexExponentialDecayModelFactory.h"

#include "vrexExponentialDecayModelParameterizer.h"

namespace vrex
{
ExponentialDecayModelFactory::ExponentialDecayModelFactory() = default;
ExponentialDecayModelFactory::~ExponentialDecayModelFactory() = default;

ModelParameterizerBase::Pointer ExponentialDecayModelFactory::DoCreateParameterizer(const modelFit::ModelFitInfo*) const
{
  return ExponentialDecayModelParameterizer::New().GetPointer();
}
} // namespace vrex
