#ifndef VREXTHREESTEPLINEARMODEL_H
#define VREXTHREESTEPLINEARMODEL_H

#include "vrexModelBase.h"

namespace vrex
{
// A constant baseline up to x0, then two lines that meet at x1; continuous
// throughout (parameters y_bl, x0 [s], x1 [s], b0, b1 [1/s]):
//   y = y_bl                                 for x < x0,
//   y = y_bl + b0*(x - x0)                   for x0 <= x < x1,
//   y = y_bl + b0*(x1 - x0) + b1*(x - x1)    for x >= x1.
// An x1 below x0 counts as x0 (the middle line is empty), so the curve
// stays continuous. Class id "org.vrex.models.threesteplinear".
class VREXMODELFIT_EXPORT ThreeStepLinearModel : public ModelBase
{
public:
  vrexClassMacro(ThreeStepLinearModel, ModelBase);
  vrexNewMacro(Self);

  std::string GetModelDisplayName() const override;
  ModelClassIDType GetClassID() const override;
  FunctionStringType GetFunctionString() const override;
  ParameterNamesType GetParameterNames() const override;
  ParamterUnitMapType GetParameterUnits() const override;

protected:
  ThreeStepLinearModel();
  ~ThreeStepLinearModel() override;
  ModelResultType ComputeModelfunction(const ParametersType& parameters) const override;
};
} // namespace vrex

#endif
