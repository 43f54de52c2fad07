/*
 * Hands out a new two step parameterizer per call and ignores the fit info, so the result never
 * depends on it.
 */
#include "vrexTwoStepLinearModelFactory.h"

#include "vrexTwoStepLinearModelParameterizer.h"

namespace vrex
{
TwoStepLinearModelFactory::TwoStepLinearModelFactory() = default;
TwoStepLinearModelFactory::~TwoStepLinearModelFactory() = default;

ModelParameterizerBase::Pointer TwoStepLinearModelFactory::DoCreateParameterizer(const modelFit::ModelFitInfo*) const
{
  return TwoStepLinearModelParameterizer::New().GetPointer();
}
} // namespace vrex
