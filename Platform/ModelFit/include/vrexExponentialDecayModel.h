#ifndef VREXEXPONENTIALDECAYMODEL_H
#define VREXEXPONENTIALDECAYMODEL_H

#include "vrexModelBase.h"

namespace vrex
{
// y = y0*exp(-x/lambda) (parameters y0, lambda; lambda in s). lambda = 0
// gives a non-finite curve, which the fit functors count as a failed
// evaluation. Class id "org.vrex.models.exponentialdecay".
class VREXMODELFIT_EXPORT ExponentialDecayModel : public ModelBase
{
public:
  vrexClassMacro(ExponentialDecayModel, ModelBase);
  vrexNewMacro(Self);

  std::string GetModelDisplayName() const override;
  ModelClassIDType GetClassID() const override;
  FunctionStringType GetFunctionString() const override;
  ParameterNamesType GetParameterNames() const override;
  ParamterUnitMapType GetParameterUnits() const override;

protected:
  ExponentialDecayModel();
  ~ExponentialDecayModel() override;
  ModelResultType ComputeModelfunction(const ParametersType& parameters) const override;
};
} // namespace vrex

#endif
