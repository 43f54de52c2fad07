#ifndef VREXEXTENDEDTOFTSMODELFACTORY_H
#define VREXEXTENDEDTOFTSMODELFACTORY_H

#include "vrexExtendedToftsModel.h"

#include <vrexConcreteModelFactoryBase.h>

namespace vrex
{
// Factory of the extended Tofts model. Default constraints: Ktrans >= 0,
// ve and vp within [0, 1], ve + vp <= 1 (hard barriers). Fit information
// gives the AIF as for the standard Tofts model.
class VREXPHARMACOKINETICS_EXPORT ExtendedToftsModelFactory : public ConcreteModelFactoryBase<ExtendedToftsModel>
{
public:
  using Self = ExtendedToftsModelFactory;
  using Superclass = ConcreteModelFactoryBase<ExtendedToftsModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(ExtendedToftsModelFactory, ConcreteModelFactoryBase);
  itkFactorylessNewMacro(Self);

  ConstraintCheckerBase::Pointer GetDefaultConstraints() const override;

protected:
  ExtendedToftsModelFactory();
  ~ExtendedToftsModelFactory() override;
  ModelParameterizerBase::Pointer DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const override;
};
} // namespace vrex

#endif
