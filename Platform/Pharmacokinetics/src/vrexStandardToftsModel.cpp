/*
 * Predicts a tissue curve by convolving the arterial input with a decaying exponential and scaling
 * the result by Ktrans. Parameters are addressed by index, 0 for Ktrans and 1 for ve, so the order
 * of the names is binding for the computations. Rates are given per minute but used per second in
 * the convolution.
 */
#include "vrexStandardToftsModel.h"

#include <limits>

namespace vrex
{
StandardToftsModel::StandardToftsModel() = default;
StandardToftsModel::~StandardToftsModel() = default;

std::string StandardToftsModel::GetModelDisplayName() const
{
  return "Standard Tofts Model";
}

StandardToftsModel::ModelClassIDType StandardToftsModel::GetClassID() const
{
  return "org.vrex.models.pk.standardtofts";
}

StandardToftsModel::FunctionStringType StandardToftsModel::GetFunctionString() const
{
  return "Ktrans*(AIF conv exp(-Ktrans/ve*t))";
}

StandardToftsModel::ParameterNamesType StandardToftsModel::GetParameterNames() const
{
  return { "Ktrans", "ve" };
}

StandardToftsModel::ParamterUnitMapType StandardToftsModel::GetParameterUnits() const
{
  return { { "Ktrans", "1/min" }, { "ve", "" } };
}

StandardToftsModel::ParameterRangeMapType StandardToftsModel::GetParameterRanges() const
{
  const double unbounded = std::numeric_limits<double>::infinity();
  // The keys must match the parameter names, as the default constraints look ranges up by name;
  // the infinite bound yields no barrier.
  return { { "Ktrans", { 0.0, unbounded } }, { "ve", { 0.0, 1.0 } } };
}

StandardToftsModel::DerivedParameterNamesType StandardToftsModel::GetDerivedParameterNames() const
{
  return { "kep" };
}

StandardToftsModel::DerivedParamterUnitMapType StandardToftsModel::GetDerivedParameterUnits() const
{
  return { { "kep", "1/min" } };
}

StandardToftsModel::ModelResultType StandardToftsModel::ComputeModelfunction(const ParametersType& parameters) const
{
  this->CheckAIFIsValid();
  // Per minute to per second: Ktrans = 0.1 and ve = 0.2 give about 0.00167 and a kep of about
  // 0.00833.
  const double ktrans = parameters[0] / 60.0;
  const double kep = ktrans / parameters[1];
  ModelResultType signal = ConvoluteAIFWithExponential(this->GetAIF(), this->GetAIFTimeGrid(), kep, this->GetTimeGrid());
  signal *= ktrans;
  return signal;
}

StandardToftsModel::DerivedParameterMapType StandardToftsModel::ComputeDerivedParameters(
  const ParametersType& parameters) const
{
  // Stays per minute, unlike the kep used for the signal: 0.1 / 0.2 = 0.5.
  return { { "kep", parameters[0] / parameters[1] } };
}
} // namespace vrex
