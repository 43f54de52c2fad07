/*
 * Supplies decay parameterizers to code that knows only the factory interface. The base answers
 * trait queries from a stored model and gets default start values by requesting a parameterizer
 * without a fit.
 */
#ifndef VREXEXPONENTIALDECAYMODELFACTORY_H
#define VREXEXPONENTIALDECAYMODELFACTORY_H

#include "vrexConcreteModelFactoryBase.h"
#include "vrexExponentialDecayModel.h"

namespace vrex
{
// Factory of the exponential decay model.
class VREXMODELFIT_EXPORT ExponentialDecayModelFactory : public ConcreteModelFactoryBase<ExponentialDecayModel>
{
public:
  using Self = ExponentialDecayModelFactory;
  using Superclass = ConcreteModelFactoryBase<ExponentialDecayModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(ExponentialDecayModelFactory, ConcreteModelFactoryBase);
  itkFactorylessNewMacro(Self);

protected:
  ExponentialDecayModelFactory();
  ~ExponentialDecayModelFactory() override;
  // The fit can be null, as it is when default start values are requested.
  ModelParameterizerBase::Pointer DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const override;
};
} // namespace vrex

#endif
