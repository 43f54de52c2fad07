/*
 * Ties ThreeStepLinearModel to the generic concrete-model factory, adding only the hook that
 * supplies a parameterizer for a given fit.
 */
#ifndef VREXTHREESTEPLINEARMODELFACTORY_H
#define VREXTHREESTEPLINEARMODELFACTORY_H

#include "vrexConcreteModelFactoryBase.h"
#include "vrexThreeStepLinearModel.h"

namespace vrex
{
// Factory of the three-step linear model.
class VREXMODELFIT_EXPORT ThreeStepLinearModelFactory : public ConcreteModelFactoryBase<ThreeStepLinearModel>
{
public:
  using Self = ThreeStepLinearModelFactory;
  using Superclass = ConcreteModelFactoryBase<ThreeStepLinearModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(ThreeStepLinearModelFactory, ConcreteModelFactoryBase);
  // New() constructs this class directly, without asking ITK's registered object factories for a
  // substitute.
  itkFactorylessNewMacro(Self);

protected:
  ThreeStepLinearModelFactory();
  ~ThreeStepLinearModelFactory() override;
  // Handed back as a base smart pointer, so the caller shares ownership without needing the
  // concrete type.
  ModelParameterizerBase::Pointer DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const override;
};
} // namespace vrex

#endif
