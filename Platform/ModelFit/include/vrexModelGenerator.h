#ifndef VREXMODELGENERATOR_H
#define VREXMODELGENERATOR_H

#include "vrexIModelFitProvider.h"

namespace vrex
{
// Rebuilds models of stored fits through the registered providers.
class VREXMODELFIT_EXPORT ModelGenerator
{
public:
  // Null for an unknown class id.
  static const IModelFitProvider* GetProviderService(const ModelTraitsInterface::ModelClassIDType& classID);
  // A parameterizer configured as the fit was (class id, function, static
  // parameters, input data), with the provider's variable grid as default
  // time grid. Throws vrex::Exception when no provider knows the class id
  // or the fit's information does not fit the model.
  static ModelParameterizerBase::Pointer GenerateModelParameterizer(const modelFit::ModelFitInfo& fit);
  static ModelFactoryBase::Pointer GenerateFactory(const ModelTraitsInterface::ModelClassIDType& classID);
};
} // namespace vrex

#endif
