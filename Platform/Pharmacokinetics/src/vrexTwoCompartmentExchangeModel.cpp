/*
 * Predicts a tissue curve for plasma and interstitial compartments that exchange tracer. The
 * linear system is solved through its two eigenvalues, so the signal becomes a weighted sum of two
 * convolutions of the arterial input with exponentials. Parameters are read by index in the order
 * F, PS, ve, vp.
 */
#include "vrexTwoCompartmentExchangeModel.h"

#include <cmath>
#include <limits>

namespace vrex
{
TwoCompartmentExchangeModel::TwoCompartmentExchangeModel() = default;
TwoCompartmentExchangeModel::~TwoCompartmentExchangeModel() = default;

std::string TwoCompartmentExchangeModel::GetModelDisplayName() const
{
  return "Two Compartment Exchange Model";
}

TwoCompartmentExchangeModel::ModelClassIDType TwoCompartmentExchangeModel::GetClassID() const
{
  return "org.vrex.models.pk.twocompartmentexchange";
}

TwoCompartmentExchangeModel::FunctionStringType TwoCompartmentExchangeModel::GetFunctionString() const
{
  return "AIF conv (c+*exp(-s+*t) + c-*exp(-s-*t))";
}

TwoCompartmentExchangeModel::ParameterNamesType TwoCompartmentExchangeModel::GetParameterNames() const
{
  return { "F", "PS", "ve", "vp" };
}

TwoCompartmentExchangeModel::ParamterUnitMapType TwoCompartmentExchangeModel::GetParameterUnits() const
{
  return { { "F", "ml/min/ml" }, { "PS", "ml/min/ml" }, { "ve", "" }, { "vp", "" } };
}

TwoCompartmentExchangeModel::ParameterRangeMapType TwoCompartmentExchangeModel::GetParameterRanges() const
{
  const double unbounded = std::numeric_limits<double>::infinity();
  return { { "F", { 0.0, unbounded } }, { "PS", { 0.0, unbounded } }, { "ve", { 0.0, 1.0 } }, { "vp", { 0.0, 1.0 } } };
}

TwoCompartmentExchangeModel::ModelResultType TwoCompartmentExchangeModel::ComputeModelfunction(
  const ParametersType& parameters) const
{
  this->CheckAIFIsValid();
  // The flows are given per minute, while the convolution works per second.
  const double f = parameters[0] / 60.0;
  const double ps = parameters[1] / 60.0;
  const double ve = parameters[2];
  const double vp = parameters[3];
  // x' = M x + (F/vp·C_a, 0), x = (Cp, Ce); C_t = vp·Cp + ve·Ce.
  const double m00 = -(f + ps) / vp, m01 = ps / vp, m10 = ps / ve, m11 = -ps / ve;
  const double halfTrace = (m00 + m11) / 2.0;
  const double determinant = m00 * m11 - m01 * m10;
  // The radicand equals ((m00 - m11)/2)² + m01·m10, which is not negative for non-negative flows
  // and positive volumes, so both rates are real.
  const double root = std::sqrt(halfTrace * halfTrace - determinant);
  // The larger root directly, the smaller one through the determinant, so
  // that a fast plasma exchange does not cancel the slow rate away.
  const double fast = halfTrace - root;
  // The eigenvalues' product is the determinant. Per minute, F = 0.5, PS = 0.1, ve = 0.2 and vp =
  // 0.05 give a half trace of -6.25 and a determinant of 5, hence about -12.09 and 5 / -12.09 =
  // -0.41.
  const double lambda[2] = { fast != 0.0 ? determinant / fast : 0.0, fast };
  const double x0 = f / vp;
  ModelResultType signal(this->GetTimeGrid().GetSize());
  signal.Fill(0.0);
  // Equal eigenvalues would make the denominator of the weights zero; F = PS = 0 with positive
  // volumes ends here.
  if (!(lambda[0] != lambda[1]))
  {
    signal.Fill(std::numeric_limits<double>::quiet_NaN());
    return signal;
  }
  for (int j = 0; j < 2; ++j)
  {
    const double other = lambda[1 - j];
    // Weight of one exponential in vp·Cp + ve·Ce, from the first column of (M - other·I) /
    // (lambda[j] - other). The two weights add up to f.
    const double coefficient = (vp * (m00 - other) * x0 + ve * m10 * x0) / (lambda[j] - other);
    if (coefficient == 0.0)
      continue;
    // The eigenvalue is negated because the convolution expects a decay rate.
    const auto convolution =
      ConvoluteAIFWithExponential(this->GetAIF(), this->GetAIFTimeGrid(), -lambda[j], this->GetTimeGrid());
    for (unsigned int i = 0; i < signal.GetSize(); ++i)
      signal[i] += coefficient * convolution[i];
  }
  return signal;
}
} // namespace vrex
