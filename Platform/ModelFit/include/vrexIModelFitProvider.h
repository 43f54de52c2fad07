#ifndef VREXIMODELFITPROVIDER_H
#define VREXIMODELFITPROVIDER_H

#include "vrexModelFactoryBase.h"

#include <memory>

namespace vrex
{
// Rebuilds the model of a stored fit: one provider per model class id,
// registered with ModelFitProviderRegistry by the library that holds the
// model. Providers hold no state and are called from any thread.
class VREXMODELFIT_EXPORT IModelFitProvider
{
public:
  virtual ~IModelFitProvider();
  virtual ModelTraitsInterface::ModelClassIDType GetClassID() const = 0;
  virtual ModelFactoryBase::Pointer GenerateFactory() const = 0;
  // The x values of the fit: the time grid of its input image (seconds);
  // empty when the fit has none.
  virtual ModelTraitsInterface::TimeGridType GetVariableGrid(const modelFit::ModelFitInfo* fit) const;
};

// The provider of TFactory's model.
template <class TFactory>
class ModelFitProvider : public IModelFitProvider
{
public:
  ModelTraitsInterface::ModelClassIDType GetClassID() const override { return TFactory::New()->GetClassID(); }
  ModelFactoryBase::Pointer GenerateFactory() const override { return TFactory::New().GetPointer(); }
};

// The process-wide provider list (one function-local static in
// libVrexModelFit). A provider registered by a library is unregistered when
// its registration object dies, which happens when that library unloads.
class VREXMODELFIT_EXPORT ModelFitProviderRegistry
{
public:
  // Replaces a provider of the same class id.
  static void Register(std::shared_ptr<const IModelFitProvider> provider);
  static void Unregister(const IModelFitProvider* provider);
  // Null for an unknown class id.
  static std::shared_ptr<const IModelFitProvider> Get(const ModelTraitsInterface::ModelClassIDType& classID);
  static std::vector<ModelTraitsInterface::ModelClassIDType> GetClassIDs();
};

// Registers a provider for its lifetime; a static object of this type in a
// library registers that library's providers while it is loaded.
class VREXMODELFIT_EXPORT ModelFitProviderRegistration
{
public:
  explicit ModelFitProviderRegistration(std::shared_ptr<const IModelFitProvider> provider);
  ~ModelFitProviderRegistration();
  ModelFitProviderRegistration(const ModelFitProviderRegistration&) = delete;
  ModelFitProviderRegistration& operator=(const ModelFitProviderRegistration&) = delete;

private:
  std::shared_ptr<const IModelFitProvider> m_Provider;
};
} // namespace vrex

#endif
