/*
 * A fit model whose function is a formula text with a configurable number of parameters named a,
 * b, c and so on. Changing the formula or the count parses again at once and keeps either the
 * expression or the error text. A parse error surfaces only when the model function is computed,
 * so the two settings can be made one after the other even if they do not fit together in between.
 */
#include "vrexGenericParamModel.h"

#include <cmath>

namespace vrex
{
const std::string GenericParamModel::NAME_STATIC_PARAMETER_number = "number";

GenericParamModel::GenericParamModel()
{
  // Parses the members' initial values, so that an expression or an error text exists before any
  // setter is called.
  this->ParseFormula();
}

GenericParamModel::~GenericParamModel() = default;

void GenericParamModel::SetFunctionString(const FunctionStringType& formula)
{
  m_Formula = formula;
  this->ParseFormula();
  this->Modified();
}

void GenericParamModel::SetNumberOfParameters(unsigned int count)
{
  if (count < 1 || count > MaximumNumberOfParameters)
    vrexThrow() << "The formula model takes 1 to " << MaximumNumberOfParameters << " parameters, not " << count
                << ".";
  m_NumberOfParameters = count;
  // The count decides which letters the formula may use, so an unchanged formula can become valid
  // or invalid here.
  this->ParseFormula();
  this->Modified();
}

void GenericParamModel::ParseFormula()
{
  try
  {
    m_Expression = FormulaParser::Parse(m_Formula, m_NumberOfParameters);
    m_ParseError.clear();
  }
  catch (const Exception& e)
  {
    // Drops the previous expression; otherwise ComputeModelfunction would go on evaluating a
    // formula that no longer matches the settings.
    m_Expression.reset();
    m_ParseError = e.GetDescription();
  }
}

std::string GenericParamModel::GetModelDisplayName() const
{
  return "Generic Parameter Model";
}

GenericParamModel::ModelClassIDType GenericParamModel::GetClassID() const
{
  return "org.vrex.models.generic";
}

GenericParamModel::FunctionStringType GenericParamModel::GetFunctionString() const
{
  return m_Formula;
}

// Uses the same letter order as the parser: a count of 3 gives a, b, c for the indices 0, 1, 2.
GenericParamModel::ParameterNamesType GenericParamModel::GetParameterNames() const
{
  ParameterNamesType names;
  for (unsigned int i = 0; i < m_NumberOfParameters; ++i)
    names.emplace_back(1, static_cast<char>('a' + i));
  return names;
}

GenericParamModel::StaticParameterNamesType GenericParamModel::GetStaticParameterNames() const
{
  return { NAME_STATIC_PARAMETER_number };
}

GenericParamModel::ModelResultType GenericParamModel::ComputeModelfunction(const ParametersType& parameters) const
{
  // The parse error held back by the setters is thrown here, before any value is computed.
  if (!m_Expression)
    vrexThrow() << m_ParseError;
  const TimeGridType& grid = this->GetTimeGrid();
  ModelResultType signal(grid.GetSize());
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
    signal[i] = m_Expression->Evaluate(grid[i], parameters.data_block());
  return signal;
}

void GenericParamModel::SetStaticParameterValue(const StaticParameterNameType& name,
                                                const StaticParameterValuesType& values)
{
  if (name != NAME_STATIC_PARAMETER_number)
    return Superclass::SetStaticParameterValue(name, values);
  if (values.size() != 1 || !std::isfinite(values[0]) || values[0] != std::floor(values[0]))
    vrexThrow() << "The static parameter \"" << NAME_STATIC_PARAMETER_number
                << "\" of the formula model needs one whole number.";
  // Checked while still a double, since converting a negative or too large value to unsigned int
  // would be undefined.
  if (values[0] < 1 || values[0] > MaximumNumberOfParameters)
    vrexThrow() << "The formula model takes 1 to " << MaximumNumberOfParameters << " parameters, not " << values[0]
                << ".";
  this->SetNumberOfParameters(static_cast<unsigned int>(values[0]));
}

GenericParamModel::StaticParameterValuesType GenericParamModel::GetStaticParameterValueInternal(
  const StaticParameterNameType& name) const
{
  if (name != NAME_STATIC_PARAMETER_number)
    return Superclass::GetStaticParameterValueInternal(name);
  return { static_cast<double>(m_NumberOfParameters) };
}
} // namespace vrex
