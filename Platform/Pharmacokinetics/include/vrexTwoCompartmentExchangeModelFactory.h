#ifndef VREXTWOCOMPARTMENTEXCHANGEMODELFACTORY_H
#define VREXTWOCOMPARTMENTEXCHANGEMODELFACTORY_H

#include "vrexTwoCompartmentExchangeModel.h"

#include <vrexConcreteModelFactoryBase.h>

namespace vrex
{
// Factory of the two-compartment exchange model. Default constraints:
// F >= 0, PS >= 0, ve and vp within [0, 1], ve + vp <= 1 (hard barriers).
// Fit information gives the AIF as for the Tofts models.
class VREXPHARMACOKINETICS_EXPORT TwoCompartmentExchangeModelFactory : public ConcreteModelFactoryBase<TwoCompartmentExchangeModel>
{
public:
  using Self = TwoCompartmentExchangeModelFactory;
  using Superclass = ConcreteModelFactoryBase<TwoCompartmentExchangeModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(TwoCompartmentExchangeModelFactory, ConcreteModelFactoryBase);
  itkFactorylessNewMacro(Self);

  ConstraintCheckerBase::Pointer GetDefaultConstraints() const override;

protected:
  TwoCompartmentExchangeModelFactory();
  ~TwoCompartmentExchangeModelFactory() override;
  ModelParameterizerBase::Pointer DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const override;
};
} // namespace vrex

#endif
