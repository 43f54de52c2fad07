#ifndef VREXNORMALIZEDSUMOFSQUAREDDIFFERENCESFITCOSTFUNCTION_H
#define VREXNORMALIZEDSUMOFSQUAREDDIFFERENCESFITCOSTFUNCTION_H

#include "vrexSVModelFitCostFunction.h"

namespace vrex
{
// The sum of squared differences between samples and model divided by the
// number of samples (NaN for no samples); registered as "Chi^2" by the
// fitting views and programs.
class VREXMODELFIT_EXPORT NormalizedSumOfSquaredDifferencesFitCostFunction : public SVModelFitCostFunction
{
public:
  vrexClassMacro(NormalizedSumOfSquaredDifferencesFitCostFunction, SVModelFitCostFunction);
  vrexNewMacro(Self);

protected:
  NormalizedSumOfSquaredDifferencesFitCostFunction();
  ~NormalizedSumOfSquaredDifferencesFitCostFunction() override;
  MeasureType CalcMeasure(const SignalType& sample, const SignalType& modelSignal) const override;
};
} // namespace vrex

#endif
