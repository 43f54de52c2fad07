#ifndef VREXTWOSTEPLINEARMODELPARAMETERIZER_H
#define VREXTWOSTEPLINEARMODELPARAMETERIZER_H

#include "vrexConcreteModelParameterizerBase.h"
#include "vrexTwoStepLinearModel.h"

namespace vrex
{
// Parameterizer of the two-step linear model; default start values: y0 0,
// x0 at the middle of the default time grid (10 s without a grid), b0 0,
// b1 1.
class VREXMODELFIT_EXPORT TwoStepLinearModelParameterizer : public ConcreteModelParameterizerBase<TwoStepLinearModel>
{
public:
  using Self = TwoStepLinearModelParameterizer;
  using Superclass = ConcreteModelParameterizerBase<TwoStepLinearModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(TwoStepLinearModelParameterizer, ConcreteModelParameterizerBase);
  itkFactorylessNewMacro(Self);

  ParametersType GetDefaultInitialParameterization() const override;

protected:
  TwoStepLinearModelParameterizer();
  ~TwoStepLinearModelParameterizer() override;
};
} // namespace vrex

#endif
