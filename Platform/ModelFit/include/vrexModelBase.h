#ifndef VREXMODELBASE_H
#define VREXMODELBASE_H

#include "vrexModelTraitsInterface.h"

#include <vrexCommon.h>
#include <vrexException.h>

#include <itkObject.h>

namespace vrex
{
// A model curve over a time grid: GetSignal(parameters) gives one value per
// grid point. Static parameters (values that are not fitted, such as a
// formula's parameter count or an arterial input function) are set by name.
//
// Thread rule: configure a model (grid, static parameters) in one thread;
// then GetSignal and GetDerivedParameters may run from several threads at
// once, they change no state.
//
// Defaults of the traits: x is "x" on the axis "Time" in "s", y is
// "Intensity" without unit, scales are 1, units "", no derived or static
// parameters. Models override what differs.
class VREXMODELFIT_EXPORT ModelBase : public itk::Object, public ModelTraitsInterface
{
public:
  vrexClassMacro(ModelBase, itk::Object);

  using ModelResultType = itk::Array<double>;
  using StaticParameterValueType = double;
  using StaticParameterValuesType = std::vector<StaticParameterValueType>;
  using StaticParameterMapType = std::map<StaticParameterNameType, StaticParameterValuesType>;
  using DerivedParameterMapType = std::map<ParameterNameType, double>;
  // The values a parameter can physically take: lower <= value <= upper,
  // either bound infinite where there is none.
  struct ParameterRange
  {
    double lower;
    double upper;
  };
  using ParameterRangeMapType = std::map<ParameterNameType, ParameterRange>;

  void SetTimeGrid(const TimeGridType& grid);
  const TimeGridType& GetTimeGrid() const { return m_TimeGrid; }

  // The model curve on the time grid. Throws vrex::Exception when
  // parameters does not have GetNumberOfParameters() values or when the
  // model is misconfigured (for example an invalid formula).
  ModelResultType GetSignal(const ParametersType& parameters) const;
  // Derived parameters by name; the same length check as GetSignal.
  DerivedParameterMapType GetDerivedParameters(const ParametersType& parameters) const;

  // Throws vrex::Exception for a name the model does not know or values it
  // cannot take.
  void SetStaticParameter(const StaticParameterNameType& name, const StaticParameterValuesType& values);
  StaticParameterValuesType GetStaticParameterValue(const StaticParameterNameType& name) const;

  std::string GetModelType() const override;
  FunctionStringType GetFunctionString() const override;
  std::string GetXName() const override;
  std::string GetXAxisName() const override;
  std::string GetXAxisUnit() const override;
  std::string GetYAxisName() const override;
  std::string GetYAxisUnit() const override;
  ParametersSizeType GetNumberOfParameters() const override;
  ParamterScaleMapType GetParameterScales() const override;
  ParamterUnitMapType GetParameterUnits() const override;
  DerivedParameterNamesType GetDerivedParameterNames() const override;
  ParametersSizeType GetNumberOfDerivedParameters() const override;
  DerivedParamterScaleMapType GetDerivedParameterScales() const override;
  DerivedParamterUnitMapType GetDerivedParameterUnits() const override;
  StaticParameterNamesType GetStaticParameterNames() const override;
  ParametersSizeType GetNumberOfStaticParameters() const override;

  // The physical ranges of the parameters that have one (a volume fraction
  // within 0..1, a rate or flow at or above 0), by name. A fitted value
  // outside is counted in the fit summary; the preset constraints of a
  // model keep the fit within them. None by default.
  virtual ParameterRangeMapType GetParameterRanges() const;

protected:
  ModelBase();
  ~ModelBase() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

  // The curve for parameters of the right length, on m_TimeGrid.
  virtual ModelResultType ComputeModelfunction(const ParametersType& parameters) const = 0;
  virtual DerivedParameterMapType ComputeDerivedParameters(const ParametersType& parameters) const;
  virtual void SetStaticParameterValue(const StaticParameterNameType& name, const StaticParameterValuesType& values);
  virtual StaticParameterValuesType GetStaticParameterValueInternal(const StaticParameterNameType& name) const;

  void CheckParameters(const ParametersType& parameters) const;

private:
  ModelBase(const ModelBase&) = delete;
  ModelBase& operator=(const ModelBase&) = delete;

  TimeGridType m_TimeGrid;
};
} // namespace vrex

#endif
