/*
 * Holds the arterial input function and its time grid for the models that build on it. Both arrays
 * arrive either through the typed setters or by name as static parameters, and end in the same two
 * members. They are set one at a time, so they are not checked against each other on entry. A
 * derived model calls CheckAIFIsValid before it computes with them.
 */
#include "vrexAIFBasedModelBase.h"

namespace vrex
{
const std::string AIFBasedModelBase::NAME_STATIC_PARAMETER_AIF = "AIF";
const std::string AIFBasedModelBase::NAME_STATIC_PARAMETER_AIFTimeGrid = "AIFTimeGrid";

AIFBasedModelBase::AIFBasedModelBase() = default;
AIFBasedModelBase::~AIFBasedModelBase() = default;

void AIFBasedModelBase::SetAIF(const itk::Array<double>& aif)
{
  m_AIF = aif;
  this->Modified();
}

void AIFBasedModelBase::SetAIFTimeGrid(const itk::Array<double>& grid)
{
  m_AIFTimeGrid = grid;
  this->Modified();
}

std::string AIFBasedModelBase::GetModelType() const
{
  return "Perfusion.MR";
}

std::string AIFBasedModelBase::GetYAxisName() const
{
  return "Concentration";
}

std::string AIFBasedModelBase::GetYAxisUnit() const
{
  return "mM";
}

AIFBasedModelBase::StaticParameterNamesType AIFBasedModelBase::GetStaticParameterNames() const
{
  return { NAME_STATIC_PARAMETER_AIF, NAME_STATIC_PARAMETER_AIFTimeGrid };
}

// Copies the values into an ITK array and then picks the member by name; a name not known here
// goes on to the superclass.
void AIFBasedModelBase::SetStaticParameterValue(const StaticParameterNameType& name,
                                                const StaticParameterValuesType& values)
{
  itk::Array<double> array(static_cast<unsigned int>(values.size()));
  for (unsigned int i = 0; i < values.size(); ++i)
    array[i] = values[i];
  if (name == NAME_STATIC_PARAMETER_AIF)
    m_AIF = array;
  else if (name == NAME_STATIC_PARAMETER_AIFTimeGrid)
    m_AIFTimeGrid = array;
  else
    Superclass::SetStaticParameterValue(name, values);
}

AIFBasedModelBase::StaticParameterValuesType AIFBasedModelBase::GetStaticParameterValueInternal(
  const StaticParameterNameType& name) const
{
  if (name == NAME_STATIC_PARAMETER_AIF)
    return StaticParameterValuesType(m_AIF.begin(), m_AIF.end());
  if (name == NAME_STATIC_PARAMETER_AIFTimeGrid)
    return StaticParameterValuesType(m_AIFTimeGrid.begin(), m_AIFTimeGrid.end());
  return Superclass::GetStaticParameterValueInternal(name);
}

// Needed before any convolution or interpolation, since those index both arrays without checks of
// their own.
void AIFBasedModelBase::CheckAIFIsValid() const
{
  CheckAIF(m_AIF, m_AIFTimeGrid);
}
} // namespace vrex
