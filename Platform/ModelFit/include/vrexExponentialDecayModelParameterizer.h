/*
 * Connects the decay model to the fitting code: the base creates a new model per request and
 * answers trait queries from a stored prototype, leaving only the start values to this class.
 */
#ifndef VREXEXPONENTIALDECAYMODELPARAMETERIZER_H
#define VREXEXPONENTIALDECAYMODELPARAMETERIZER_H

#include "vrexConcreteModelParameterizerBase.h"
#include "vrexExponentialDecayModel.h"

namespace vrex
{
// Parameterizer of the exponential decay; default start values y0 1, lambda 1 s.
class VREXMODELFIT_EXPORT ExponentialDecayModelParameterizer : public ConcreteModelParameterizerBase<ExponentialDecayModel>
{
public:
  using Self = ExponentialDecayModelParameterizer;
  using Superclass = ConcreteModelParameterizerBase<ExponentialDecayModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(ExponentialDecayModelParameterizer, ConcreteModelParameterizerBase);
  itkFactorylessNewMacro(Self);

  // Order is y0, lambda; lambda must not start at 0, since the model divides by it.
  ParametersType GetDefaultInitialParameterization() const override;

protected:
  ExponentialDecayModelParameterizer();
  ~ExponentialDecayModelParameterizer() override;
};
} // namespace vrex

#endif
