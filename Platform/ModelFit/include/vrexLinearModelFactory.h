/*
 * Lets linear-model fits obtain their parameterizer through the common factory interface, with
 * DoCreateParameterizer as the one model-specific hook.
 */
#ifndef VREXLINEARMODELFACTORY_H
#define VREXLINEARMODELFACTORY_H

#include "vrexConcreteModelFactoryBase.h"
#include "vrexLinearModel.h"

namespace vrex
{
// Factory of the linear model (LinearModelParameterizer).
class VREXMODELFIT_EXPORT LinearModelFactory : public ConcreteModelFactoryBase<LinearModel>
{
public:
  using Self = LinearModelFactory;
  using Superclass = ConcreteModelFactoryBase<LinearModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(LinearModelFactory, ConcreteModelFactoryBase);
  // Creates instances directly, without asking ITK's object factories for a replacement; it needs
  // the Self and Pointer aliases above.
  itkFactorylessNewMacro(Self);

protected:
  LinearModelFactory();
  ~LinearModelFactory() override;
  ModelParameterizerBase::Pointer DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const override;
};
} // namespace vrex

#endif
