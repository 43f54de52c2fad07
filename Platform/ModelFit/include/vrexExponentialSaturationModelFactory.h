/*
 * Supplies saturation parameterizers through the common factory interface. Traits come from a
 * model prototype held by the base, and default start values from a parameterizer created for that
 * purpose.
 */
#ifndef VREXEXPONENTIALSATURATIONMODELFACTORY_H
#define VREXEXPONENTIALSATURATIONMODELFACTORY_H

#include "vrexConcreteModelFactoryBase.h"
#include "vrexExponentialSaturationModel.h"

namespace vrex
{
// Factory of the exponential saturation model.
class VREXMODELFIT_EXPORT ExponentialSaturationModelFactory : public ConcreteModelFactoryBase<ExponentialSaturationModel>
{
public:
  using Self = ExponentialSaturationModelFactory;
  using Superclass = ConcreteModelFactoryBase<ExponentialSaturationModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(ExponentialSaturationModelFactory, ConcreteModelFactoryBase);
  itkFactorylessNewMacro(Self);

protected:
  ExponentialSaturationModelFactory();
  ~ExponentialSaturationModelFactory() override;
  // Must cope with a null fit, because the base passes none when it looks up the default start
  // values.
  ModelParameterizerBase::Pointer DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const override;
};
} // namespace vrex

#endif
