/*
 * Plugs the linear model into the common parameterizer scheme, adding only the start values that
 * suit a straight line.
 */
#ifndef VREXLINEARMODELPARAMETERIZER_H
#define VREXLINEARMODELPARAMETERIZER_H

#include "vrexConcreteModelParameterizerBase.h"
#include "vrexLinearModel.h"

namespace vrex
{
// Parameterizer of the linear model; default start values slope 1, offset 0.
class VREXMODELFIT_EXPORT LinearModelParameterizer : public ConcreteModelParameterizerBase<LinearModel>
{
public:
  using Self = LinearModelParameterizer;
  using Superclass = ConcreteModelParameterizerBase<LinearModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(LinearModelParameterizer, ConcreteModelParameterizerBase);
  itkFactorylessNewMacro(Self);

  // The values are matched to parameters by position, not by name, so their order must agree with
  // LinearModel::GetParameterNames; slope 1 and offset 0 start the fit at y = x.
  ParametersType GetDefaultInitialParameterization() const override;

protected:
  LinearModelParameterizer();
  ~LinearModelParameterizer() override;
};
} // namespace vrex

#endif
