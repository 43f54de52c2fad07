/*
 * Builds the parameterizer for the exponential saturation model; the fit description is not
 * consulted, so start values come from the parameterizer's own defaults and time grid.
 */
#include "vrexExponentialSaturationModelFactory.h"

#include "vrexExponentialSaturationModelParameterizer.h"

namespace vrex
{
ExponentialSaturationModelFactory::ExponentialSaturationModelFactory() = default;
ExponentialSaturationModelFactory::~ExponentialSaturationModelFactory() = default;

ModelParameterizerBase::Pointer ExponentialSaturationModelFactory::DoCreateParameterizer(const modelFit::ModelFitInfo*) const
{
  return ExponentialSaturationModelParameterizer::New().GetPointer();
}
} // namespace vrex
