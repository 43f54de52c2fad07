#ifndef VREXGENERICPARAMMODELFACTORY_H
#define VREXGENERICPARAMMODELFACTORY_H

#include "vrexConcreteModelFactoryBase.h"
#include "vrexGenericParamModel.h"

namespace vrex
{
// Factory of the formula model. A parameterizer made from fit information
// takes the parameter count from the fit's static parameter "number"
// (1 when the fit has none) and the formula from its function field; one
// made without takes 1 parameter and an empty formula.
class VREXMODELFIT_EXPORT GenericParamModelFactory : public ConcreteModelFactoryBase<GenericParamModel>
{
public:
  using Self = GenericParamModelFactory;
  using Superclass = ConcreteModelFactoryBase<GenericParamModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(GenericParamModelFactory, ConcreteModelFactoryBase);
  itkFactorylessNewMacro(Self);

protected:
  GenericParamModelFactory();
  ~GenericParamModelFactory() override;
  ModelParameterizerBase::Pointer DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const override;
};
} // namespace vrex

#endif
