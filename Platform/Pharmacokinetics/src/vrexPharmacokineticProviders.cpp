/*
 * Makes the four pharmacokinetic models known to the fitting framework through the constructors of
 * namespace-scope objects, without an explicit call. No code refers to these objects by name, so a
 * linker taking them from a static library may drop them, and the models with them.
 */
#include "vrexDescriptivePharmacokineticBrixModelFactory.h"
#include "vrexExtendedToftsModelFactory.h"
#include "vrexStandardToftsModelFactory.h"
#include "vrexTwoCompartmentExchangeModelFactory.h"

#include <vrexIModelFitProvider.h>

namespace vrex
{
namespace
{
// The providers of this library's models, registered while it is loaded.
const ModelFitProviderRegistration standardToftsRegistration(
  std::make_shared<ModelFitProvider<StandardToftsModelFactory>>());
const ModelFitProviderRegistration extendedToftsRegistration(
  std::make_shared<ModelFitProvider<ExtendedToftsModelFactory>>());
const ModelFitProviderRegistration exchangeRegistration(
  std::make_shared<ModelFitProvider<TwoCompartmentExchangeModelFactory>>());
const ModelFitProviderRegistration brixRegistration(
  std::make_shared<ModelFitProvider<DescriptivePharmacokineticBrixModelFactory>>());
} // namespace
} // namespace vrex
