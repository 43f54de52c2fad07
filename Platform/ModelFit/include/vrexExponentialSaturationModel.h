#ifndef VREXEXPONENTIALSATURATIONMODEL_H
#define VREXEXPONENTIALSATURATIONMODEL_H

#include "vrexModelBase.h"

namespace vrex
{
// y = y_bl for x < BAT, y = y_bl + (y_fin - y_bl)*(1 - exp(-k*(x - BAT)))
// from the onset BAT on (parameters BAT [s], y_bl, y_fin, k [1/s]).
// Continuous at BAT. Class id "org.vrex.models.exponentialsaturation".
class VREXMODELFIT_EXPORT ExponentialSaturationModel : public ModelBase
{
public:
  vrexClassMacro(ExponentialSaturationModel, ModelBase);
  vrexNewMacro(Self);

  std::string GetModelDisplayName() const override;
  ModelClassIDType GetClassID() const override;
  FunctionStringType GetFunctionString() const override;
  ParameterNamesType GetParameterNames() const override;
  ParamterUnitMapType GetParameterUnits() const override;

protected:
  ExponentialSaturationModel();
  ~ExponentialSaturationModel() override;
  ModelResultType ComputeModelfunction(const ParametersType& parameters) const override;
};
} // namespace vrex

#endif
