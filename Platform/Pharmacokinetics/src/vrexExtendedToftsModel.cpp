/*
 * Computes the extended Tofts curve as a tissue part, the arterial input convolved with an
 * exponential, plus a plasma part proportional to the input itself. Parameters are given per
 * minute, while the convolution runs on time grids in seconds. The derived kep is reported per
 * minute.
 */
#include "vrexExtendedToftsModel.h"

#include <limits>

namespace vrex
{
ExtendedToftsModel::ExtendedToftsModel() = default;
ExtendedToftsModel::~ExtendedToftsModel() = default;

std::string ExtendedToftsModel::GetModelDisplayName() const
{
  return "Extended Tofts Model";
}

ExtendedToftsModel::ModelClassIDType ExtendedToftsModel::GetClassID() const
{
  return "org.vrex.models.pk.extendedtofts";
}

ExtendedToftsModel::FunctionStringType ExtendedToftsModel::GetFunctionString() const
{
  return "Ktrans*(AIF conv exp(-Ktrans/ve*t)) + vp*AIF";
}

ExtendedToftsModel::ParameterNamesType ExtendedToftsModel::GetParameterNames() const
{
  return { "Ktrans", "ve", "vp" };
}

ExtendedToftsModel::ParamterUnitMapType ExtendedToftsModel::GetParameterUnits() const
{
  return { { "Ktrans", "1/min" }, { "ve", "" }, { "vp", "" } };
}

ExtendedToftsModel::ParameterRangeMapType ExtendedToftsModel::GetParameterRanges() const
{
  const double unbounded = std::numeric_limits<double>::infinity();
  return { { "Ktrans", { 0.0, unbounded } }, { "ve", { 0.0, 1.0 } }, { "vp", { 0.0, 1.0 } } };
}

ExtendedToftsModel::DerivedParameterNamesType ExtendedToftsModel::GetDerivedParameterNames() const
{
  return { "kep" };
}

ExtendedToftsModel::DerivedParamterUnitMapType ExtendedToftsModel::GetDerivedParameterUnits() const
{
  return { { "kep", "1/min" } };
}

ExtendedToftsModel::ModelResultType ExtendedToftsModel::ComputeModelfunction(const ParametersType& parameters) const
{
  // Must come first, because the convolution and the interpolation index the input arrays
  // unchecked.
  this->CheckAIFIsValid();
  // Converts to 1/s: a Ktrans of 0.12 becomes 0.002, and with ve = 0.2 the rate kep is 0.01.
  const double ktrans = parameters[0] / 60.0;
  const double kep = ktrans / parameters[1];
  ModelResultType signal = ConvoluteAIFWithExponential(this->GetAIF(), this->GetAIFTimeGrid(), kep, this->GetTimeGrid());
  // Sampled at the same times as the convolution, so both arrays can be combined index by index.
  const auto plasma = InterpolateAIF(this->GetAIF(), this->GetAIFTimeGrid(), this->GetTimeGrid());
  for (unsigned int i = 0; i < signal.GetSize(); ++i)
    signal[i] = ktrans * signal[i] + parameters[2] * plasma[i];
  return signal;
}

ExtendedToftsModel::DerivedParameterMapType ExtendedToftsModel::ComputeDerivedParameters(
  const ParametersType& parameters) const
{
  // Stays in 1/min without the factor 60, so 0.12 and 0.2 give 0.6.
  return { { "kep", parameters[0] / parameters[1] } };
}
} // namespace vrex
