#ifndef VREXTHREESTEPLINEARMODELPARAMETERIZER_H
#define VREXTHREESTEPLINEARMODELPARAMETERIZER_H

#include "vrexConcreteModelParameterizerBase.h"
#include "vrexThreeStepLinearModel.h"

namespace vrex
{
// Parameterizer of the three-step linear model; default start values: y_bl 0,
// x0 and x1 at a third and two thirds of the default time grid's range
// (10 s and 20 s without a grid), b0 1, b1 0.
class VREXMODELFIT_EXPORT ThreeStepLinearModelParameterizer : public ConcreteModelParameterizerBase<ThreeStepLinearModel>
{
public:
  using Self = ThreeStepLinearModelParameterizer;
  using Superclass = ConcreteModelParameterizerBase<ThreeStepLinearModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(ThreeStepLinearModelParameterizer, ConcreteModelParameterizerBase);
  itkFactorylessNewMacro(Self);

  ParametersType GetDefaultInitialParameterization() const override;

protected:
  ThreeStepLinearModelParameterizer();
  ~ThreeStepLinearModelParameterizer() override;
};
} // namespace vrex

#endif
