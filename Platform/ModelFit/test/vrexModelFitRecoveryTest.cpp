/*
 * Fits curves with known parameters and checks that the Levenberg-Marquardt functor finds them
 * again. Each model is first compared with a formula written out in the test, so that a wrong
 * curve and a wrong fit show up as separate failures. Noisy data are checked against the
 * closed-form line fit instead, because noise moves the optimum away from the true values. The
 * remaining tests cover the start values of models with change points and the inputs for which a
 * formula degenerates.
 */
#include <vrexExponentialDecayModelParameterizer.h>
#include <vrexExponentialSaturationModelParameterizer.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexThreeStepLinearModelParameterizer.h>
#include <vrexTwoStepLinearModelParameterizer.h>

#include "vrexModelFitTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using vrex::testing::MakeArray;
using vrex::testing::MakeGrid;

// Returns a base class pointer so that formula models fit the same table as the built-in ones. The
// count must cover the letters used in the formula: 2 provides a and b.
vrex::ModelParameterizerBase::Pointer Formula(const char* formula, unsigned int count)
{
  auto parameterizer = vrex::GenericParamModelParameterizer::New();
  parameterizer->SetNumberOfParameters(count);
  parameterizer->SetFunctionString(formula);
  return parameterizer.GetPointer();
}

// One model with its true and its start parameters. Both arrays follow the model's own parameter
// order, and the curve indexes them in the same way.
struct RecoveryCase
{
  const char* name;
  // A function instead of an object, so that the parameterizer is created only when its case runs
  // and no case inherits another's time grid.
  std::function<vrex::ModelParameterizerBase::Pointer()> parameterizer;
  // The curve written independently of the library.
  std::function<double(double, const itk::Array<double>&)> curve;
  itk::Array<double> truth;
  itk::Array<double> start;
};

std::vector<RecoveryCase> Cases()
{
  // The change points of the truth, such as 6.3 or 12.4, lie between the whole-numbered samples,
  // and the start values are off the truth so that the functor has work to do. The last formula
  // also tests the parser: 1 / 2 has to evaluate to 0.5, where integer division would give 0.
  return {
    { "linear", []() -> vrex::ModelParameterizerBase::Pointer { return vrex::LinearModelParameterizer::New(); },
      [](double x, const itk::Array<double>& p) { return p[1] + p[0] * x; }, MakeArray({ 2.5, -7.0 }),
      MakeArray({ 1.0, 0.0 }) },
    { "exponential decay", []() -> vrex::ModelParameterizerBase::Pointer { return vrex::ExponentialDecayModelParameterizer::New(); },
      [](double x, const itk::Array<double>& p) { return p[0] * std::exp(-x / p[1]); }, MakeArray({ 120.0, 8.0 }),
      MakeArray({ 100.0, 5.0 }) },
    { "exponential saturation", []() -> vrex::ModelParameterizerBase::Pointer { return vrex::ExponentialSaturationModelParameterizer::New(); },
      [](double x, const itk::Array<double>& p) {
        // Baseline up to p[0], then an exponential approach to p[2]. With the truth below, x = 6
        // gives 10 and x = 7 gives 10 + 40 * (1 - exp(-0.14)), about 15.23.
        return x < p[0] ? p[1] : p[1] + (p[2] - p[1]) * (1 - std::exp(-p[3] * (x - p[0])));
      },
      MakeArray({ 6.3, 10.0, 50.0, 0.2 }), MakeArray({ 5.5, 8.0, 40.0, 0.15 }) },
    { "two-step linear", []() -> vrex::ModelParameterizerBase::Pointer { return vrex::TwoStepLinearModelParameterizer::New(); },
      [](double x, const itk::Array<double>& p) {
        // The second line starts at the value the first one reaches, so there is no jump: 3 + 0.5
        // * 12.4 = 9.2 at the change point, and 9.2 + 2 * 0.6 = 10.4 at x = 13.
        return x < p[1] ? p[0] + p[2] * x : p[0] + p[2] * p[1] + p[3] * (x - p[1]);
      },
      MakeArray({ 3.0, 12.4, 0.5, 2.0 }), MakeArray({ 2.0, 11.0, 0.4, 1.5 }) },
    { "three-step linear", []() -> vrex::ModelParameterizerBase::Pointer { return vrex::ThreeStepLinearModelParameterizer::New(); },
      [](double x, const itk::Array<double>& p) {
        // The first section is a plateau with no slope parameter of its own.
        if (x < p[1])
          return p[0];
        if (x < p[2])
          return p[0] + p[3] * (x - p[1]);
        // The last section continues from the end of the ramp: 5 + 3 * (20.3 - 6.6) = 46.1, and
        // 46.1 - 0.7 = 45.4 at x = 21.
        return p[0] + p[3] * (p[2] - p[1]) + p[4] * (x - p[2]);
      },
      MakeArray({ 5.0, 6.6, 20.3, 3.0, -1.0 }), MakeArray({ 4.0, 6.0, 19.0, 2.5, -0.5 }) },
    { "a + b*x", [] { return Formula("a + b*x", 2); },
      [](double x, const itk::Array<double>& p) { return p[0] + p[1] * x; }, MakeArray({ -1.5, 0.25 }),
      MakeArray({ 1.0, 1.0 }) },
    { "a*exp(-b*x)", [] { return Formula("a*exp(-b*x)", 2); },
      [](double x, const itk::Array<double>& p) { return p[0] * std::exp(-p[1] * x); }, MakeArray({ 80.0, 0.15 }),
      MakeArray({ 50.0, 0.1 }) },
    { "3.5 + a * x * sin(x) - 1 / 2", [] { return Formula("3.5 + a * x * sin(x) - 1 / 2", 1); },
      [](double x, const itk::Array<double>& p) { return 3.5 + p[0] * x * std::sin(x) - 0.5; }, MakeArray({ 0.7 }),
      MakeArray({ 1.0 }) },
  };
}

TEST(ModelFitRecovery, NoiseFreeCurvesGiveTheTruth)
{
  const auto grid = MakeGrid(30, 0.0, 1.0);
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  for (const auto& entry : Cases())
  {
    SCOPED_TRACE(entry.name);
    auto parameterizer = entry.parameterizer();
    // The model takes its time grid from the parameterizer, so the grid has to be set before the
    // model is generated.
    parameterizer->SetDefaultTimeGrid(grid);
    auto model = parameterizer->GenerateParameterizedModel();
    itk::Array<double> signal(grid.GetSize());
    for (unsigned int i = 0; i < grid.GetSize(); ++i)
      signal[i] = entry.curve(grid[i], entry.truth);
    // The library's curve is the one written here.
    const auto libraryCurve = model->GetSignal(entry.truth);
    // The tolerance is absolute near zero and relative for large values: a signal of 120 may
    // differ by 1.21e-10. A mismatch ends the test, since fitting a different curve would say
    // nothing about the functor.
    for (unsigned int i = 0; i < grid.GetSize(); ++i)
      ASSERT_NEAR(libraryCurve[i], signal[i], 1e-12 * (1 + std::abs(signal[i])));

    const auto result = functor->Compute(signal, model, entry.start);
    // The loop is bounded by the truth and not by the result, because the result carries derived
    // parameters after the fitted ones.
    for (unsigned int i = 0; i < entry.truth.GetSize(); ++i)
      EXPECT_LT(vrex::testing::RelativeError(result[i], entry.truth[i]), 1e-6)
        << model->GetParameterNames()[i] << " = " << result[i] << ", truth " << entry.truth[i];
  }
}

TEST(ModelFitRecovery, NoisyLinearFitIsTheClosedFormLeastSquares)
{
  const auto grid = MakeGrid(40, 0.5, 2.0);
  auto parameterizer = vrex::LinearModelParameterizer::New();
  parameterizer->SetDefaultTimeGrid(grid);
  auto model = parameterizer->GenerateParameterizedModel();
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  for (const unsigned int seed : { 1u, 2u, 3u })
  {
    const auto signal = vrex::testing::AddNoise(model->GetSignal(MakeArray({ -1.25, 30.0 })), 2.0, seed);
    // With noise, -1.25 and 30 are no longer the best fit. The model is linear in its parameters,
    // so the exact least-squares solution is available as the reference.
    const auto [slope, offset] = vrex::testing::LinearLeastSquares(grid, signal);
    const auto result = functor->Compute(signal, model, parameterizer->GetDefaultInitialParameterization());
    EXPECT_LT(vrex::testing::RelativeError(result[0], slope), 1e-9) << seed;
    EXPECT_LT(vrex::testing::RelativeError(result[1], offset), 1e-9) << seed;
    // Derived parameter.
    EXPECT_LT(vrex::testing::RelativeError(result[2], -offset / slope), 1e-9) << seed;
  }
}

TEST(ModelFitRecovery, StepModelStartValuesLieInsideTheDefaultGrid)
{
  // The grid runs from 100 to 195, so start values fixed near 0 would fall outside. A change point
  // beyond the samples is a poor start: the slope on its far side would not influence any sample.
  const auto grid = MakeGrid(20, 100.0, 5.0);
  auto two = vrex::TwoStepLinearModelParameterizer::New();
  auto three = vrex::ThreeStepLinearModelParameterizer::New();
  auto saturation = vrex::ExponentialSaturationModelParameterizer::New();
  two->SetDefaultTimeGrid(grid);
  three->SetDefaultTimeGrid(grid);
  saturation->SetDefaultTimeGrid(grid);
  // The indices pick x0 of the two-step model, x0 and x1 of the three-step model, and BAT of the
  // saturation model.
  for (const double changePoint : { two->GetDefaultInitialParameterization()[1],
                                    three->GetDefaultInitialParameterization()[1],
                                    three->GetDefaultInitialParameterization()[2],
                                    saturation->GetDefaultInitialParameterization()[0] })
  {
    EXPECT_GT(changePoint, grid[0]);
    EXPECT_LT(changePoint, grid[grid.GetSize() - 1]);
  }
  // Strictly ordered, so that the middle section has some width at the start.
  EXPECT_LT(three->GetDefaultInitialParameterization()[1], three->GetDefaultInitialParameterization()[2]);
}

TEST(ModelFitRecovery, NumericalCornerCasesStayFinite)
{
  const auto grid = MakeGrid(10, 0.0, 1.0);
  auto three = vrex::ThreeStepLinearModelParameterizer::New();
  three->SetDefaultTimeGrid(grid);
  auto model = three->GenerateParameterizedModel();
  // x0 = x1 and x1 < x0: continuous, finite.
  for (const auto& p : { MakeArray({ 1, 4, 4, 2, 3 }), MakeArray({ 1, 6, 3, 2, 3 }) })
  {
    const auto curve = model->GetSignal(p);
    for (unsigned int i = 0; i < curve.GetSize(); ++i)
      EXPECT_TRUE(std::isfinite(curve[i]));
    // The grid is 0, 1, 2, ..., so x0 can serve directly as an index.
    EXPECT_DOUBLE_EQ(curve[static_cast<unsigned int>(p[1])], 1.0);
    // An x1 below x0 must act as if it were x0, which leaves no ramp. For x0 = 6 and x1 = 3 the
    // curve is 1 at x = 6 and 1 + 3 * 3 = 10 at x = 9; the plain formula from the table above
    // would give 1 - 6 + 9 = 4 at x = 6.
    EXPECT_DOUBLE_EQ(curve[9], 1.0 + 3.0 * (9 - p[1]));
  }
  // A slope of 0 has no x-intercept.
  auto linear = vrex::LinearModelParameterizer::New()->GenerateParameterizedModel();
  // Dividing -3 by 0 would give minus infinity; the model has to report NaN instead.
  EXPECT_TRUE(std::isnan(linear->GetDerivedParameters(MakeArray({ 0.0, 3.0 })).at("x-intercept")));
  // lambda = 0 as a start value fails the curve instead of crashing.
  auto decay = vrex::ExponentialDecayModelParameterizer::New();
  decay->SetDefaultTimeGrid(grid);
  auto decayModel = decay->GenerateParameterizedModel();
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  // With lambda = 0 the exponent -x / lambda is 0 / 0 at x = 0, so the start curve already
  // contains NaN. The functor must answer with NaN for each value and not throw.
  const auto result = functor->Compute(decayModel->GetSignal(MakeArray({ 10, 2 })), decayModel, MakeArray({ 10, 0 }));
  for (unsigned int i = 0; i < result.GetSize(); ++i)
    EXPECT_TRUE(std::isnan(result[i]));
}
} // namespace
