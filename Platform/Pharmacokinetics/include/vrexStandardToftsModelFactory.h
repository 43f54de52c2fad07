#ifndef VREXSTANDARDTOFTSMODELFACTORY_H
#define VREXSTANDARDTOFTSMODELFACTORY_H

#include "vrexStandardToftsModel.h"

#include <vrexConcreteModelFactoryBase.h>

namespace vrex
{
// Factory of the standard Tofts model. Default constraints: Ktrans >= 0,
// 0 <= ve <= 1 (hard barriers). A parameterizer made from fit information
// takes its AIF from the fit's static parameters "AIF" and "AIFTimeGrid".
class VREXPHARMACOKINETICS_EXPORT StandardToftsModelFactory : public ConcreteModelFactoryBase<StandardToftsModel>
{
public:
  using Self = StandardToftsModelFactory;
  using Superclass = ConcreteModelFactoryBase<StandardToftsModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(StandardToftsModelFactory, ConcreteModelFactoryBase);
  itkFactorylessNewMacro(Self);

  ConstraintCheckerBase::Pointer GetDefaultConstraints() const override;

protected:
  StandardToftsModelFactory();
  ~StandardToftsModelFactory() override;
  ModelParameterizerBase::Pointer DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const override;
};
} // namespace vrex

#endif
