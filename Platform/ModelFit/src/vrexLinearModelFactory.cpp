/*
 * Hands out a new LinearModelParameterizer for each request; the fit description passed in has no
 * influence on it.
 */
#include "vrexLinearModelFactory.h"

#include "vrexLinearModelParameterizer.h"

namespace vrex
{
LinearModelFactory::LinearModelFactory() = default;
LinearModelFactory::~LinearModelFactory() = default;

ModelParameterizerBase::Pointer LinearModelFactory::DoCreateParameterizer(const modelFit::ModelFitInfo*) const
{
  return LinearModelParameterizer::New().GetPointer();
}
} // namespace vrex
