#ifndef VREXMODELTRAITSINTERFACE_H
#define VREXMODELTRAITSINTERFACE_H

#include "vrexModelFitExports.h"

#include <itkArray.h>

#include <map>
#include <string>
#include <vector>

namespace vrex
{
// What a model is: its names, parameters, units and scales. Models, their
// factories and their parameterizers all answer these questions, the latter
// two on behalf of the model they make. All answers are constant for a
// configured object and may be asked from several threads.
//
// Time grids (the x values of a model) of the toolkit's dynamic images are in
// seconds.
class VREXMODELFIT_EXPORT ModelTraitsInterface
{
public:
  using ParametersType = itk::Array<double>;
  using ParameterNameType = std::string;
  using ParameterNamesType = std::vector<ParameterNameType>;
  using ParametersSizeType = ParametersType::SizeValueType;
  using ParamterScaleMapType = std::map<ParameterNameType, double>;
  using ParamterUnitMapType = std::map<ParameterNameType, std::string>;
  using DerivedParameterNamesType = ParameterNamesType;
  using DerivedParametersSizeType = ParametersSizeType;
  using DerivedParamterScaleMapType = ParamterScaleMapType;
  using DerivedParamterUnitMapType = ParamterUnitMapType;
  using StaticParameterNameType = std::string;
  using StaticParameterNamesType = std::vector<StaticParameterNameType>;
  using StaticParametersSizeType = ParametersSizeType;
  using FunctionStringType = std::string;
  using ModelClassIDType = std::string;
  using TimeGridType = itk::Array<double>;

  virtual ~ModelTraitsInterface();

  // The identifying text of the model (listed by the fitting views and the
  // start of default fit names).
  virtual std::string GetModelDisplayName() const = 0;
  virtual std::string GetModelType() const = 0;
  // The model's formula as text ("" when it has none to show).
  virtual FunctionStringType GetFunctionString() const = 0;
  // "org.vrex.models.<name>"; identifies the model provider of stored fits.
  virtual ModelClassIDType GetClassID() const = 0;

  virtual std::string GetXName() const = 0;
  virtual std::string GetXAxisName() const = 0;
  virtual std::string GetXAxisUnit() const = 0;
  virtual std::string GetYAxisName() const = 0;
  virtual std::string GetYAxisUnit() const = 0;

  virtual ParameterNamesType GetParameterNames() const = 0;
  virtual ParametersSizeType GetNumberOfParameters() const = 0;
  virtual ParamterScaleMapType GetParameterScales() const = 0;
  virtual ParamterUnitMapType GetParameterUnits() const = 0;

  virtual DerivedParameterNamesType GetDerivedParameterNames() const = 0;
  virtual DerivedParametersSizeType GetNumberOfDerivedParameters() const = 0;
  virtual DerivedParamterScaleMapType GetDerivedParameterScales() const = 0;
  virtual DerivedParamterUnitMapType GetDerivedParameterUnits() const = 0;

  virtual StaticParameterNamesType GetStaticParameterNames() const = 0;
  virtual StaticParametersSizeType GetNumberOfStaticParameters() const = 0;

protected:
  ModelTraitsInterface() = default;
};

// Implements every trait by asking another traits object (a prototype model);
// the base of the concrete factories and parameterizers.
template <class TBase>
class ModelTraitsForwarder : public TBase
{
public:
  using ParametersSizeType = ModelTraitsInterface::ParametersSizeType;

  std::string GetModelDisplayName() const override { return this->GetTraits()->GetModelDisplayName(); }
  std::string GetModelType() const override { return this->GetTraits()->GetModelType(); }
  ModelTraitsInterface::FunctionStringType GetFunctionString() const override
  {
    return this->GetTraits()->GetFunctionString();
  }
  ModelTraitsInterface::ModelClassIDType GetClassID() const override { return this->GetTraits()->GetClassID(); }
  std::string GetXName() const override { return this->GetTraits()->GetXName(); }
  std::string GetXAxisName() const override { return this->GetTraits()->GetXAxisName(); }
  std::string GetXAxisUnit() const override { return this->GetTraits()->GetXAxisUnit(); }
  std::string GetYAxisName() const override { return this->GetTraits()->GetYAxisName(); }
  std::string GetYAxisUnit() const override { return this->GetTraits()->GetYAxisUnit(); }
  ModelTraitsInterface::ParameterNamesType GetParameterNames() const override
  {
    return this->GetTraits()->GetParameterNames();
  }
  ParametersSizeType GetNumberOfParameters() const override { return this->GetTraits()->GetNumberOfParameters(); }
  ModelTraitsInterface::ParamterScaleMapType GetParameterScales() const override
  {
    return this->GetTraits()->GetParameterScales();
  }
  ModelTraitsInterface::ParamterUnitMapType GetParameterUnits() const override
  {
    return this->GetTraits()->GetParameterUnits();
  }
  ModelTraitsInterface::DerivedParameterNamesType GetDerivedParameterNames() const override
  {
    return this->GetTraits()->GetDerivedParameterNames();
  }
  ParametersSizeType GetNumberOfDerivedParameters() const override
  {
    return this->GetTraits()->GetNumberOfDerivedParameters();
  }
  ModelTraitsInterface::DerivedParamterScaleMapType GetDerivedParameterScales() const override
  {
    return this->GetTraits()->GetDerivedParameterScales();
  }
  ModelTraitsInterface::DerivedParamterUnitMapType GetDerivedParameterUnits() const override
  {
    return this->GetTraits()->GetDerivedParameterUnits();
  }
  ModelTraitsInterface::StaticParameterNamesType GetStaticParameterNames() const override
  {
    return this->GetTraits()->GetStaticParameterNames();
  }
  ParametersSizeType GetNumberOfStaticParameters() const override
  {
    return this->GetTraits()->GetNumberOfStaticParameters();
  }

protected:
  // The traits object answered for; never null.
  virtual const ModelTraitsInterface* GetTraits() const = 0;
};
} // namespace vrex

#endif
