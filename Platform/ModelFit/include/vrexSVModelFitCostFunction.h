#ifndef VREXSVMODELFITCOSTFUNCTION_H
#define VREXSVMODELFITCOSTFUNCTION_H

#include "vrexModelFitExports.h"

#include <vrexCommon.h>

#include <itkArray.h>
#include <itkObject.h>

namespace vrex
{
// A single-valued measure of how well a model curve matches the samples
// (used as an evaluation parameter of a fit). Stateless: GetValue is const
// and may run from many threads at once.
class VREXMODELFIT_EXPORT SVModelFitCostFunction : public itk::Object
{
public:
  vrexClassMacro(SVModelFitCostFunction, itk::Object);

  using SignalType = itk::Array<double>;
  using MeasureType = double;

  // Throws vrex::Exception when the lengths differ.
  MeasureType GetValue(const SignalType& sample, const SignalType& modelSignal) const;

protected:
  SVModelFitCostFunction();
  ~SVModelFitCostFunction() override;
  // sample and modelSignal have equal lengths.
  virtual MeasureType CalcMeasure(const SignalType& sample, const SignalType& modelSignal) const = 0;

private:
  SVModelFitCostFunction(const SVModelFitCostFunction&) = delete;
  SVModelFitCostFunction& operator=(const SVModelFitCostFunction&) = delete;
};
} // namespace vrex

#endif
