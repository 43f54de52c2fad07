/*
 * Keeps the process-wide list of model fit providers and looks them up by class ID. Registration
 * objects add their provider when constructed and remove it when destroyed; this library's own
 * models are entered that way by the constants below. All access to the list goes through
 * GetRegistry and holds its mutex.
 */
#include "vrexIModelFitProvider.h"

#include "vrexExponentialDecayModelFactory.h"
#include "vrexExponentialSaturationModelFactory.h"
#include "vrexExtractTimeGrid.h"
#include "vrexGenericParamModelFactory.h"
#include "vrexLinearModelFactory.h"
#include "vrexThreeStepLinearModelFactory.h"
#include "vrexTwoStepLinearModelFactory.h"

#include <algorithm>
#include <mutex>

namespace vrex
{
namespace
{
struct Registry
{
  std::mutex mutex;
  // Holds no null pointers and at most one provider per class ID, both ensured by Register.
  std::vector<std::shared_ptr<const IModelFitProvider>> providers;
};

// Creating the registry on first use lets registrations from other libraries run before this
// file's constants are initialised.
Registry& GetRegistry()
{
  // Leaked on purpose: registrations of other libraries end in their static
  // destructors, which may run after this library's.
  static Registry* registry = new Registry;
  return *registry;
}

// The providers of this library's models, registered while it is loaded.
const ModelFitProviderRegistration linearRegistration(std::make_shared<ModelFitProvider<LinearModelFactory>>());
const ModelFitProviderRegistration genericRegistration(
  std::make_shared<ModelFitProvider<GenericParamModelFactory>>());
const ModelFitProviderRegistration decayRegistration(
  std::make_shared<ModelFitProvider<ExponentialDecayModelFactory>>());
const ModelFitProviderRegistration saturationRegistration(
  std::make_shared<ModelFitProvider<ExponentialSaturationModelFactory>>());
const ModelFitProviderRegistration twoStepRegistration(
  std::make_shared<ModelFitProvider<TwoStepLinearModelFactory>>());
const ModelFitProviderRegistration threeStepRegistration(
  std::make_shared<ModelFitProvider<ThreeStepLinearModelFactory>>());
} // namespace

IModelFitProvider::~IModelFitProvider() = default;

// A missing fit gives an empty grid, as does an input image without time geometry.
ModelTraitsInterface::TimeGridType IModelFitProvider::GetVariableGrid(const modelFit::ModelFitInfo* fit) const
{
  return fit ? ExtractTimeGrid(fit->inputImage) : ModelTraitsInterface::TimeGridType();
}

void ModelFitProviderRegistry::Register(std::shared_ptr<const IModelFitProvider> provider)
{
  if (!provider)
    return;
  const auto classID = provider->GetClassID();
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto& providers = registry.providers;
  // A provider with the same class ID is replaced, and the new one goes to the end of the list.
  // GetClassID runs under the lock here and in the lookups, so an implementation must not call
  // back into the registry: the mutex is not recursive.
  providers.erase(std::remove_if(providers.begin(), providers.end(),
                                 [&classID](const auto& known) { return known->GetClassID() == classID; }),
                  providers.end());
  providers.push_back(std::move(provider));
}

void ModelFitProviderRegistry::Unregister(const IModelFitProvider* provider)
{
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto& providers = registry.providers;
  // Compares addresses, not class IDs: if B has replaced A under the same ID, the end of A's
  // registration leaves B in the list.
  providers.erase(std::remove_if(providers.begin(), providers.end(),
                                 [provider](const auto& known) { return known.get() == provider; }),
                  providers.end());
}

// Returns shared ownership, so the provider object outlives a later Unregister for as long as the
// caller holds it; an unknown ID gives null.
std::shared_ptr<const IModelFitProvider> ModelFitProviderRegistry::Get(
  const ModelTraitsInterface::ModelClassIDType& classID)
{
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (const auto& provider : registry.providers)
    if (provider->GetClassID() == classID)
      return provider;
  return nullptr;
}

std::vector<ModelTraitsInterface::ModelClassIDType> ModelFitProviderRegistry::GetClassIDs()
{
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::vector<ModelTraitsInterface::ModelClassIDType> ids;
  for (const auto& provider : registry.providers)
    ids.push_back(provider->GetClassID());
  return ids;
}

ModelFitProviderRegistration::ModelFitProviderRegistration(std::shared_ptr<const IModelFitProvider> provider)
  : m_Provider(std::move(provider))
{
  ModelFitProviderRegistry::Register(m_Provider);
}

ModelFitProviderRegistration::~ModelFitProviderRegistration()
{
  // m_Provider still holds the object here, so its address cannot have been reused by another
  // provider.
  ModelFitProviderRegistry::Unregister(m_Provider.get());
}
} // namespace vrex
