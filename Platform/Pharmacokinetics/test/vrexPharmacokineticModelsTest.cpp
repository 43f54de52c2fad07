/*
 * Checks computed tissue curves against references worked out separately: closed forms from the
 * test helpers, limiting cases and a finely stepped integral. MakeModel samples a bi-exponential
 * AIF on one grid and returns a model that evaluates on another, so the AIF sampling can be
 * refined while the output times stay put. MaxRelativeError reduces a whole curve to one number
 * for the tolerance checks. The Brix test needs no AIF, and the last test expects malformed AIFs
 * to end in an exception.
 */
#include <vrexAIFConvolution.h>
#include <vrexDescriptivePharmacokineticBrixModelParameterizer.h>
#include <vrexExtendedToftsModelParameterizer.h>
#include <vrexStandardToftsModelParameterizer.h>
#include <vrexTwoCompartmentExchangeModelParameterizer.h>

#include "vrexPharmacokineticsTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using namespace vrex::testing;

template <class TParameterizer>
vrex::ModelBase::Pointer MakeModel(const itk::Array<double>& aifGrid, const itk::Array<double>& grid)
{
  BiExponentialAIF aif;
  auto parameterizer = TParameterizer::New();
  parameterizer->SetAIF(aif.Sample(aifGrid));
  parameterizer->SetAIFTimeGrid(aifGrid);
  parameterizer->SetDefaultTimeGrid(grid);
  return parameterizer->GenerateParameterizedModel();
}

// Each deviation is divided by the reference's peak over the grid, not by its local value, so
// samples near zero cannot inflate the result: 0.001 off with a peak of 2 counts as 0.0005. The
// reference must be non-zero somewhere on the grid.
double MaxRelativeError(const itk::Array<double>& values, const std::function<double(double)>& reference,
                        const itk::Array<double>& grid)
{
  double worst = 0.0, scale = 0.0;
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
    scale = std::max(scale, std::abs(reference(grid[i])));
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
    worst = std::max(worst, std::abs(values[i] - reference(grid[i])) / scale);
  return worst;
}

TEST(PharmacokineticModels, ToftsModelsMatchTheirClosedFormsAndConverge)
{
  const BiExponentialAIF aif;
  const auto grid = Grid(300, 1.0);
  double previous = 1.0;
  for (const double step : { 1.0, 0.25 })
  {
    // The sample count grows as the step shrinks, so both passes cover the same 300 s: 300 samples
    // at 1 s, 1200 at 0.25 s.
    const auto aifGrid = Grid(static_cast<unsigned int>(300 / step), step);
    const auto standard = MakeModel<vrex::StandardToftsModelParameterizer>(aifGrid, grid);
    const auto extended = MakeModel<vrex::ExtendedToftsModelParameterizer>(aifGrid, grid);
    itk::Array<double> p2(2), p3(3);
    p2[0] = 0.25, p2[1] = 0.3;
    p3[0] = 0.25, p3[1] = 0.3, p3[2] = 0.05;
    const double errorStandard = MaxRelativeError(
      standard->GetSignal(p2), [&](double t) { return aif.StandardTofts(t, 0.25, 0.3); }, grid);
    const double errorExtended = MaxRelativeError(
      extended->GetSignal(p3), [&](double t) { return aif.ExtendedTofts(t, 0.25, 0.3, 0.05); }, grid);
    EXPECT_LT(errorStandard, 1e-3) << step;
    EXPECT_LT(errorExtended, 1e-3) << step;
    // The first pass compares with 1.0, which the 1e-3 bound already implies; the second demands
    // that the finer AIF sampling really lowers the error.
    EXPECT_LT(errorStandard, previous) << step;
    previous = errorStandard;
    EXPECT_DOUBLE_EQ(standard->GetDerivedParameters(p2).at("kep"), 0.25 / 0.3);
  }
}

TEST(PharmacokineticModels, TwoCompartmentExchangeMatchesItsLimits)
{
  const BiExponentialAIF aif;
  auto grid = Grid(300, 1.0);
  const auto aifGrid = Grid(1200, 0.25);
  const auto model = MakeModel<vrex::TwoCompartmentExchangeModelParameterizer>(aifGrid, grid);
  // PS = 0: one plasma compartment.
  itk::Array<double> p(4);
  p[0] = 0.6, p[1] = 0.0, p[2] = 0.3, p[3] = 0.1;
  // Flow is per minute while the grid is in seconds, hence the 60: 0.6 / 60 = 0.01 per second,
  // divided by the plasma fraction 0.1 gives a washout rate of 0.1 per second. With PS = 0 the 0.3
  // in p[2] plays no part in the reference.
  const double rate = 0.6 / 60.0 / 0.1;
  EXPECT_LT(MaxRelativeError(model->GetSignal(p), [&](double t) { return 0.6 / 60.0 * aif.Convolution(t, rate); }, grid),
            1e-3);
  // Very large F: extended Tofts with Ktrans = PS, after the first instant
  // (at t = 0 nothing has entered the tissue yet, while extended Tofts
  // already holds vp·C_p(0)).
  grid[0] = 0.5;
  // The model keeps evaluating on its default grid until told otherwise, so it must get the
  // changed grid that the reference below is also evaluated on.
  model->SetTimeGrid(grid);
  p[0] = 1e5, p[1] = 0.2, p[2] = 0.3, p[3] = 0.05;
  EXPECT_LT(MaxRelativeError(model->GetSignal(p), [&](double t) { return aif.ExtendedTofts(t, 0.2, 0.3, 0.05); }, grid),
            2e-3);
}

TEST(PharmacokineticModels, BrixMatchesItsFormulaAndItsLimit)
{
  auto parameterizer = vrex::DescriptivePharmacokineticBrixModelValueBasedParameterizer::New();
  parameterizer->SetTau(0.5);
  parameterizer->SetBaseValue(200.0);
  const auto grid = Grid(120, 5.0);
  parameterizer->SetDefaultTimeGrid(grid);
  const auto model = parameterizer->GenerateParameterizedModel();
  itk::Array<double> p(3);
  p[0] = 1.5, p[1] = 3.0, p[2] = 0.1;
  const auto signal = model->GetSignal(p);
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
    EXPECT_NEAR(signal[i], Brix(grid[i], 200.0, 1.5, 3.0, 0.1, 0.5), 1e-9 * 200.0) << grid[i];
  EXPECT_DOUBLE_EQ(signal[0], 200.0);
  // kep = kel: A·kep·t'·e^{-kel·t'}.
  p[1] = 0.7, p[2] = 0.7;
  const auto limit = model->GetSignal(p);
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
  {
    // Minutes since the onset, clamped at 0: 60 s gives 1.0 - 0.5 = 0.5, and everything up to 30 s
    // gives 0, which leaves the base value 200.
    const double tp = std::max(0.0, grid[i] / 60.0 - 0.5);
    EXPECT_NEAR(limit[i], 200.0 * (1 + 1.5 * 0.7 * tp * std::exp(-0.7 * tp)), 1e-9 * 200.0);
  }
}

TEST(PharmacokineticModels, AIFOnACoarserGridThanTheSignal)
{
  // The convolution of the piecewise-linear AIF, integrated finely here.
  const BiExponentialAIF aif;
  const auto aifGrid = Grid(31, 10.0);
  const auto samples = aif.Sample(aifGrid);
  const auto grid = Grid(601, 0.5);
  const double k = 0.01;
  const auto library = vrex::ConvoluteAIFWithExponential(samples, aifGrid, k, grid);
  const auto interpolated = vrex::InterpolateAIF(samples, aifGrid, grid);
  // A stride of 37 shares no factor with the 20 signal steps per AIF interval, so the probes land
  // at varying positions between AIF samples.
  for (unsigned int i = 0; i < grid.GetSize(); i += 37)
  {
    const double t = grid[i];
    const unsigned int n = 20000;
    double sum = 0.0;
    for (unsigned int j = 0; j < n; ++j)
    {
      // Midpoint rule: t is cut into n slices and each is evaluated at its centre. At t = 300 a
      // slice is 0.015 s wide; at t = 0 the sum is 0.
      const double tau = (j + 0.5) * t / n;
      sum += vrex::InterpolateAIF(samples, aifGrid, Grid(1, 0.0, tau))[0] * std::exp(-k * (t - tau)) * t / n;
    }
    EXPECT_NEAR(library[i], sum, 1e-6 * (1 + sum)) << t;
  }
  // Index 10 is t = 5 s, halfway between the AIF samples at 0 and 10 s, hence the weight 0.5.
  EXPECT_DOUBLE_EQ(interpolated[10], samples[0] + (samples[1] - samples[0]) * 0.5);
  // Beyond the last sample the AIF is held.
  EXPECT_DOUBLE_EQ(vrex::InterpolateAIF(samples, aifGrid, Grid(1, 0.0, 500.0))[0], samples[30]);
}

TEST(PharmacokineticModels, BadAIFsAreRefused)
{
  const auto grid = Grid(5, 1.0);
  struct Case
  {
    const char* name;
    itk::Array<double> aif;
    itk::Array<double> aifGrid;
  };
  itk::Array<double> shortAIF(1), nanAIF = Grid(5, 1.0), flatGrid = Grid(5, 1.0);
  shortAIF[0] = 1.0;
  nanAIF[2] = std::nan("");
  flatGrid[3] = flatGrid[2];
  const Case cases[] = {
    { "lengths differ", Grid(4, 1.0), Grid(5, 1.0) },
    { "one sample", shortAIF, Grid(1, 1.0) },
    { "not finite", nanAIF, Grid(5, 1.0) },
    { "not increasing", Grid(5, 1.0), flatGrid },
  };
  for (const auto& entry : cases)
  {
    auto parameterizer = vrex::StandardToftsModelParameterizer::New();
    parameterizer->SetAIF(entry.aif);
    parameterizer->SetAIFTimeGrid(entry.aifGrid);
    parameterizer->SetDefaultTimeGrid(grid);
    // Generation and evaluation share one statement, so the refusal may come from either; the
    // setters above stand outside and must accept the bad input.
    EXPECT_THROW(parameterizer->GenerateParameterizedModel()->GetSignal(parameterizer->GetDefaultInitialParameterization()),
                 vrex::Exception)
      << entry.name;
  }
}
} // namespace
