/*
 * Gives models a common frame: public calls do the checking and bookkeeping, then forward to hooks
 * that a concrete model replaces. GetSignal and GetDerivedParameters check the parameter count
 * before they compute, so the hooks may index the array directly. Counts, default scales and
 * default units are all built from the name lists, which makes those lists the one place that
 * defines a model's layout. The time grid is state shared by later evaluations and has to be set
 * before a signal is computed.
 */
#include "vrexModelBase.h"

namespace vrex
{
ModelBase::ModelBase() = default;
ModelBase::~ModelBase() = default;

void ModelBase::SetTimeGrid(const TimeGridType& grid)
{
  m_TimeGrid = grid;
  this->Modified();
}

// Compares the count only; values such as NaN pass and are left to the computation. For a model
// naming slope and offset, an array of 3 values throws.
void ModelBase::CheckParameters(const ParametersType& parameters) const
{
  if (parameters.GetSize() != this->GetNumberOfParameters())
    vrexThrow() << "Model \"" << this->GetModelDisplayName() << "\" takes " << this->GetNumberOfParameters()
                << " parameters, but " << parameters.GetSize() << " were given.";
}

ModelBase::ModelResultType ModelBase::GetSignal(const ParametersType& parameters) const
{
  this->CheckParameters(parameters);
  return this->ComputeModelfunction(parameters);
}

ModelBase::DerivedParameterMapType ModelBase::GetDerivedParameters(const ParametersType& parameters) const
{
  this->CheckParameters(parameters);
  return this->ComputeDerivedParameters(parameters);
}

// The empty map matches the empty default name list. A model that names derived parameters has to
// override this too, because the fit functor looks the values up by name and reports NaN for a
// missing one.
ModelBase::DerivedParameterMapType ModelBase::ComputeDerivedParameters(const ParametersType&) const
{
  return {};
}

void ModelBase::SetStaticParameter(const StaticParameterNameType& name, const StaticParameterValuesType& values)
{
  // The hook runs first: if it throws for an unknown name, Modified is not reached and the object
  // does not count as changed.
  this->SetStaticParameterValue(name, values);
  this->Modified();
}

ModelBase::StaticParameterValuesType ModelBase::GetStaticParameterValue(const StaticParameterNameType& name) const
{
  return this->GetStaticParameterValueInternal(name);
}

// Reached when a model does not override the hook, so a model without static parameters rejects
// every name instead of silently dropping the values.
void ModelBase::SetStaticParameterValue(const StaticParameterNameType& name, const StaticParameterValuesType&)
{
  vrexThrow() << "Model \"" << this->GetModelDisplayName() << "\" has no static parameter \"" << name << "\".";
}

ModelBase::StaticParameterValuesType ModelBase::GetStaticParameterValueInternal(
  const StaticParameterNameType& name) const
{
  vrexThrow() << "Model \"" << this->GetModelDisplayName() << "\" has no static parameter \"" << name << "\".";
}

std::string ModelBase::GetModelType() const
{
  return "Generic";
}

ModelBase::FunctionStringType ModelBase::GetFunctionString() const
{
  return "";
}

std::string ModelBase::GetXName() const
{
  return "x";
}

std::string ModelBase::GetXAxisName() const
{
  return "Time";
}

std::string ModelBase::GetXAxisUnit() const
{
  return "s";
}

std::string ModelBase::GetYAxisName() const
{
  return "Intensity";
}

std::string ModelBase::GetYAxisUnit() const
{
  return "";
}

// Counting the names keeps count and list in step. CheckParameters and the size of the fit
// functor's result both rest on this number.
ModelBase::ParametersSizeType ModelBase::GetNumberOfParameters() const
{
  return this->GetParameterNames().size();
}

ModelBase::ParamterScaleMapType ModelBase::GetParameterScales() const
{
  // Entries are keyed by name, so parameter names must be unique: two equal names would share one
  // scale.
  ParamterScaleMapType scales;
  for (const auto& name : this->GetParameterNames())
    scales[name] = 1.0;
  return scales;
}

ModelBase::ParamterUnitMapType ModelBase::GetParameterUnits() const
{
  ParamterUnitMapType units;
  for (const auto& name : this->GetParameterNames())
    units[name] = "";
  return units;
}

ModelBase::DerivedParameterNamesType ModelBase::GetDerivedParameterNames() const
{
  return {};
}

ModelBase::ParametersSizeType ModelBase::GetNumberOfDerivedParameters() const
{
  return this->GetDerivedParameterNames().size();
}

ModelBase::DerivedParamterScaleMapType ModelBase::GetDerivedParameterScales() const
{
  DerivedParamterScaleMapType scales;
  for (const auto& name : this->GetDerivedParameterNames())
    scales[name] = 1.0;
  return scales;
}

ModelBase::DerivedParamterUnitMapType ModelBase::GetDerivedParameterUnits() const
{
  DerivedParamterUnitMapType units;
  for (const auto& name : this->GetDerivedParameterNames())
    units[name] = "";
  return units;
}

ModelBase::StaticParameterNamesType ModelBase::GetStaticParameterNames() const
{
  return {};
}

ModelBase::ParameterRangeMapType ModelBase::GetParameterRanges() const
{
  return {};
}

ModelBase::ParametersSizeType ModelBase::GetNumberOfStaticParameters() const
{
  return this->GetStaticParameterNames().size();
}

void ModelBase::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Model: " << this->GetModelDisplayName() << " (" << this->GetClassID() << ")\n";
  os << indent << "Time grid size: " << m_TimeGrid.GetSize() << "\n";
}
} // namespace vrex
