/*
 * Computes the Brix signal curve for a bolus that arrives after a delay, from three fitted
 * parameters and two static ones, Tau and BaseValue. The static values can be set directly or by
 * name, and both ways write the same members. The time grid is in seconds, while Tau and the rates
 * use minutes, so the times are converted during evaluation.
 */
#include "vrexDescriptivePharmacokineticBrixModel.h"

#include <algorithm>
#include <cmath>

#include <limits>

namespace vrex
{
const std::string DescriptivePharmacokineticBrixModel::NAME_STATIC_PARAMETER_Tau = "Tau";
const std::string DescriptivePharmacokineticBrixModel::NAME_STATIC_PARAMETER_BaseValue = "BaseValue";

DescriptivePharmacokineticBrixModel::DescriptivePharmacokineticBrixModel() = default;
DescriptivePharmacokineticBrixModel::~DescriptivePharmacokineticBrixModel() = default;

void DescriptivePharmacokineticBrixModel::SetTau(double minutes)
{
  m_Tau = minutes;
  this->Modified();
}

void DescriptivePharmacokineticBrixModel::SetBaseValue(double s0)
{
  m_BaseValue = s0;
  this->Modified();
}

std::string DescriptivePharmacokineticBrixModel::GetModelDisplayName() const
{
  return "Descriptive Pharmacokinetic Brix Model";
}

std::string DescriptivePharmacokineticBrixModel::GetModelType() const
{
  return "Perfusion.MR";
}

DescriptivePharmacokineticBrixModel::ModelClassIDType DescriptivePharmacokineticBrixModel::GetClassID() const
{
  return "org.vrex.models.pk.brix";
}

DescriptivePharmacokineticBrixModel::FunctionStringType DescriptivePharmacokineticBrixModel::GetFunctionString()
  const
{
  return "S0*(1+A*kep*(exp(-kel*t')-exp(-kep*t'))/(kep-kel)), t'=max(0,t/60-tau)";
}

// The order fixes the index of each value in the parameter array that ComputeModelfunction reads.
DescriptivePharmacokineticBrixModel::ParameterNamesType DescriptivePharmacokineticBrixModel::GetParameterNames() const
{
  return { "A", "kep", "kel" };
}

DescriptivePharmacokineticBrixModel::ParamterUnitMapType DescriptivePharmacokineticBrixModel::GetParameterUnits()
  const
{
  return { { "A", "" }, { "kep", "1/min" }, { "kel", "1/min" } };
}

// All three parameters are bounded below by 0 and open above.
DescriptivePharmacokineticBrixModel::ParameterRangeMapType DescriptivePharmacokineticBrixModel::GetParameterRanges() const
{
  const double unbounded = std::numeric_limits<double>::infinity();
  return { { "A", { 0.0, unbounded } }, { "kep", { 0.0, unbounded } }, { "kel", { 0.0, unbounded } } };
}

DescriptivePharmacokineticBrixModel::StaticParameterNamesType
DescriptivePharmacokineticBrixModel::GetStaticParameterNames() const
{
  return { NAME_STATIC_PARAMETER_Tau, NAME_STATIC_PARAMETER_BaseValue };
}

DescriptivePharmacokineticBrixModel::ModelResultType DescriptivePharmacokineticBrixModel::ComputeModelfunction(
  const ParametersType& parameters) const
{
  const double a = parameters[0];
  const double kep = parameters[1];
  const double kel = parameters[2];
  const TimeGridType& grid = this->GetTimeGrid();
  ModelResultType signal(grid.GetSize());
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
  {
    // Shifts the time to the bolus arrival in minutes: 90 s with a Tau of 0.5 gives 1. Earlier
    // times clamp to 0, where the difference term vanishes and the signal equals the base value.
    const double t = std::max(0.0, grid[i] / 60.0 - m_Tau);
    // (e^{-kel t} - e^{-kep t})/(kep - kel) = e^{-kel t}·(1 - e^{-d t})/d, d = kep - kel,
    // stable down to d = 0 (limit t·e^{-kel t}).
    const double d = kep - kel;
    // Equal rates would give 0/0, so the limit t is used. For a negative d, numerator and
    // denominator change sign together and the result stays positive.
    const double difference = d == 0.0 ? t : -std::expm1(-d * t) / d;
    // With a base value of 100, A = kep = kel = 1 and t = 1, the signal is 100·(1 + e^-1), about
    // 136.8.
    signal[i] = m_BaseValue * (1.0 + a * kep * std::exp(-kel * t) * difference);
  }
  return signal;
}

void DescriptivePharmacokineticBrixModel::SetStaticParameterValue(const StaticParameterNameType& name,
                                                                  const StaticParameterValuesType& values)
{
  // Names other than the two Brix ones are left to the superclass, so the count check below
  // applies to these two alone.
  if (name != NAME_STATIC_PARAMETER_Tau && name != NAME_STATIC_PARAMETER_BaseValue)
    return Superclass::SetStaticParameterValue(name, values);
  // Checked before reading values[0], which an empty list does not have.
  if (values.size() != 1)
    vrexThrow() << "The static parameter \"" << name << "\" of the Brix model takes one value.";
  (name == NAME_STATIC_PARAMETER_Tau ? m_Tau : m_BaseValue) = values[0];
}

// Wraps each scalar in a list of one, the same form SetStaticParameterValue accepts.
DescriptivePharmacokineticBrixModel::StaticParameterValuesType
DescriptivePharmacokineticBrixModel::GetStaticParameterValueInternal(const StaticParameterNameType& name) const
{
  if (name == NAME_STATIC_PARAMETER_Tau)
    return { m_Tau };
  if (name == NAME_STATIC_PARAMETER_BaseValue)
    return { m_BaseValue };
  return Superclass::GetStaticParameterValueInternal(name);
}
} // namespace vrex
