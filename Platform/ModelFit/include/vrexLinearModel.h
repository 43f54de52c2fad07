#ifndef VREXLINEARMODEL_H
#define VREXLINEARMODEL_H

#include "vrexModelBase.h"

namespace vrex
{
// y = offset + slope*x (parameters slope, offset; y in the units of the
// signal, slope per second). Derived parameter "x-intercept" = -offset/slope,
// NaN for a slope of 0. Class id "org.vrex.models.linear".
class VREXMODELFIT_EXPORT LinearModel : public ModelBase
{
public:
  vrexClassMacro(LinearModel, ModelBase);
  vrexNewMacro(Self);

  std::string GetModelDisplayName() const override;
  ModelClassIDType GetClassID() const override;
  FunctionStringType GetFunctionString() const override;
  ParameterNamesType GetParameterNames() const override;
  ParamterUnitMapType GetParameterUnits() const override;
  DerivedParameterNamesType GetDerivedParameterNames() const override;
  DerivedParamterUnitMapType GetDerivedParameterUnits() const override;

protected:
  LinearModel();
  ~LinearModel() override;
  ModelResultType ComputeModelfunction(const ParametersType& parameters) const override;
  DerivedParameterMapType ComputeDerivedParameters(const ParametersType& parameters) const override;
};
} // namespace vrex

#endif
