#ifndef VREXTWOSTEPLINEARMODEL_H
#define VREXTWOSTEPLINEARMODEL_H

#include "vrexModelBase.h"

namespace vrex
{
// Two lines that meet at x0 (parameters y0, x0 [s], b0, b1 [1/s]):
//   y = y0 + b0*x                      for x < x0,
//   y = y0 + b0*x0 + b1*(x - x0)       for x >= x0.
// y0 is the first line's value at x = 0. Class id
// "org.vrex.models.twosteplinear".
class VREXMODELFIT_EXPORT TwoStepLinearModel : public ModelBase
{
public:
  vrexClassMacro(TwoStepLinearModel, ModelBase);
  vrexNewMacro(Self);

  std::string GetModelDisplayName() const override;
  ModelClassIDType GetClassID() const override;
  FunctionStringType GetFunctionString() const override;
  ParameterNamesType GetParameterNames() const override;
  ParamterUnitMapType GetParameterUnits() const override;

protected:
  TwoStepLinearModel();
  ~TwoStepLinearModel() override;
  ModelResultType ComputeModelfunction(const ParametersType& parameters) const override;
};
} // namespace vrex

#endif
