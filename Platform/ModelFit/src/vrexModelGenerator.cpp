/*
 * Looks up the provider registered for a model class and turns it into a factory or into a
 * parameterizer prepared for one fit. Each call asks the registry anew; no state is kept here.
 */
#include "vrexModelGenerator.h"

namespace vrex
{
// Returns a pointer that owns nothing, and null when the class has no provider; the two Generate
// methods throw in that case.
const IModelFitProvider* ModelGenerator::GetProviderService(const ModelTraitsInterface::ModelClassIDType& classID)
{
  // The registry keeps the provider while its library is loaded.
  return ModelFitProviderRegistry::Get(classID).get();
}

ModelFactoryBase::Pointer ModelGenerator::GenerateFactory(const ModelTraitsInterface::ModelClassIDType& classID)
{
  const auto provider = ModelFitProviderRegistry::Get(classID);
  if (!provider)
    vrexThrow() << "No model provider is registered for the model class \"" << classID << "\".";
  return provider->GenerateFactory();
}

ModelParameterizerBase::Pointer ModelGenerator::GenerateModelParameterizer(const modelFit::ModelFitInfo& fit)
{
  const auto provider = ModelFitProviderRegistry::Get(fit.functionClassID);
  if (!provider)
    vrexThrow() << "No model provider is registered for the model class \"" << fit.functionClassID << "\".";
  ModelParameterizerBase::Pointer parameterizer = provider->GenerateFactory()->CreateParameterizer(&fit);
  const auto grid = provider->GetVariableGrid(&fit);
  // An empty grid means the provider has none for this fit, so the parameterizer keeps the grid it
  // was created with.
  if (grid.GetSize() != 0)
    parameterizer->SetDefaultTimeGrid(grid);
  return parameterizer;
}
} // namespace vrex
