#ifndef VREXDESCRIPTIVEPHARMACOKINETICBRIXMODELFACTORY_H
#define VREXDESCRIPTIVEPHARMACOKINETICBRIXMODELFACTORY_H

#include "vrexDescriptivePharmacokineticBrixModel.h"

#include <vrexConcreteModelFactoryBase.h>

namespace vrex
{
// Factory of the Brix model. Default constraints: A, kep and kel >= 0. A
// parameterizer made from fit information is value-based when the fit has
// the static parameter "BaseValue" (a region fit), else pixel-based with
// step 0 of the fit's input image as base image; "Tau" comes from the fit.
class VREXPHARMACOKINETICS_EXPORT DescriptivePharmacokineticBrixModelFactory : public ConcreteModelFactoryBase<DescriptivePharmacokineticBrixModel>
{
public:
  using Self = DescriptivePharmacokineticBrixModelFactory;
  using Superclass = ConcreteModelFactoryBase<DescriptivePharmacokineticBrixModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(DescriptivePharmacokineticBrixModelFactory, ConcreteModelFactoryBase);
  itkFactorylessNewMacro(Self);

  ConstraintCheckerBase::Pointer GetDefaultConstraints() const override;

protected:
  DescriptivePharmacokineticBrixModelFactory();
  ~DescriptivePharmacokineticBrixModelFactory() override;
  ModelParameterizerBase::Pointer DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const override;
};
} // namespace vrex

#endif
