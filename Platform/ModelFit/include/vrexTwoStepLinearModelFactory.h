/*
 * Plugs TwoStepLinearModel into the generic concrete-model factory; creating the parameterizer for
 * a fit is the one step overridden here.
 */
#ifndef VREXTWOSTEPLINEARMODELFACTORY_H
#define VREXTWOSTEPLINEARMODELFACTORY_H

#include "vrexConcreteModelFactoryBase.h"
#include "vrexTwoStepLinearModel.h"

namespace vrex
{
// Factory of the two-step linear model.
class VREXMODELFIT_EXPORT TwoStepLinearModelFactory : public ConcreteModelFactoryBase<TwoStepLinearModel>
{
public:
  using Self = TwoStepLinearModelFactory;
  using Superclass = ConcreteModelFactoryBase<TwoStepLinearModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  // Makes GetNameOfClass() report this class's own name instead of the template base's.
  itkTypeMacro(TwoStepLinearModelFactory, ConcreteModelFactoryBase);
  itkFactorylessNewMacro(Self);

protected:
  TwoStepLinearModelFactory();
  ~TwoStepLinearModelFactory() override;
  // The smart pointer keeps the parameterizer alive for as long as the caller holds it.
  ModelParameterizerBase::Pointer DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const override;
};
} // namespace vrex

#endif
