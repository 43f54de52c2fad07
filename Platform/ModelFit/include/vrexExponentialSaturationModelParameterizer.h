#ifndef VREXEXPONENTIALSATURATIONMODELPARAMETERIZER_H
#define VREXEXPONENTIALSATURATIONMODELPARAMETERIZER_H

#include "vrexConcreteModelParameterizerBase.h"
#include "vrexExponentialSaturationModel.h"

namespace vrex
{
// Parameterizer of the exponential saturation; default start values: BAT at
// a quarter of the default time grid's range (0 s without a grid), y_bl 0,
// y_fin 1, k 0.1 1/s.
class VREXMODELFIT_EXPORT ExponentialSaturationModelParameterizer : public ConcreteModelParameterizerBase<ExponentialSaturationModel>
{
public:
  using Self = ExponentialSaturationModelParameterizer;
  using Superclass = ConcreteModelParameterizerBase<ExponentialSaturationModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(ExponentialSaturationModelParameterizer, ConcreteModelParameterizerBase);
  itkFactorylessNewMacro(Self);

  ParametersType GetDefaultInitialParameterization() const override;

protected:
  ExponentialSaturationModelParameterizer();
  ~ExponentialSaturationModelParameterizer() override;
};
} // namespace vrex

#endif
