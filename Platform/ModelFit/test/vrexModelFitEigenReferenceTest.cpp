// The library's fits against Eigen's independent Levenberg-Marquardt
// (unsupported module of Eigen 3.4) on the same noisy curves, start values
// and model formulas; the formulas are written here, not taken from the
// library.
#include <vrexExponentialDecayModelParameterizer.h>
#include <vrexExponentialSaturationModelParameterizer.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>

#include "vrexModelFitTestHelpers.h"
#include "eigen/vrexEigenReferenceFit.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using vrex::testing::MakeArray;
using vrex::testing::MakeGrid;
using Curve = vrex::testing::ReferenceCurve;

// Wraps a formula in a generic parameterizer; count must cover the highest letter used. The
// returned base pointer takes its own reference before the local one is released, so the object
// survives the return.
vrex::ModelParameterizerBase::Pointer Formula(const char* formula, unsigned int count)
{
  auto parameterizer = vrex::GenericParamModelParameterizer::New();
  parameterizer->SetNumberOfParameters(count);
  parameterizer->SetFunctionString(formula);
  return parameterizer.GetPointer();
}

// The curve, truth and start values share the parameter order of the library's model, because
// results are compared index by index.
struct ReferenceCase
{
  const char* name;
  // A factory rather than an object, so a parameterizer is created when its case runs and no
  // configuration carries over.
  std::function<vrex::ModelParameterizerBase::Pointer()> parameterizer;
  Curve curve;
  itk::Array<double> truth;
  itk::Array<double> start;
  double sigma;
};

TEST(ModelFitEigenReference, NoisyCurvesGiveEigensParameters)
{
  // Order matters in the rows. The linear model has its slope first, so { 0.8, 12.0 } gives 12 +
  // 0.8 * 10 = 20 at x = 10. The saturation curve stays at p[1] until the onset p[0] and then
  // approaches p[2] at rate p[3]; its true onset 12.3 lies between two grid points.
  const ReferenceCase cases[] = {
    { "linear", []() -> vrex::ModelParameterizerBase::Pointer { return vrex::LinearModelParameterizer::New(); },
      [](double x, const std::vector<double>& p) { return p[1] + p[0] * x; }, MakeArray({ 0.8, 12.0 }),
      MakeArray({ 1.0, 0.0 }), 1.0 },
    { "exponential decay", []() -> vrex::ModelParameterizerBase::Pointer { return vrex::ExponentialDecayModelParameterizer::New(); },
      [](double x, const std::vector<double>& p) { return p[0] * std::exp(-x / p[1]); }, MakeArray({ 200.0, 12.0 }),
      MakeArray({ 150.0, 8.0 }), 3.0 },
    { "exponential saturation",
      []() -> vrex::ModelParameterizerBase::Pointer { return vrex::ExponentialSaturationModelParameterizer::New(); },
      [](double x, const std::vector<double>& p) {
        return x < p[0] ? p[1] : p[1] + (p[2] - p[1]) * (1 - std::exp(-p[3] * (x - p[0])));
      },
      MakeArray({ 12.3, 20.0, 80.0, 0.08 }), MakeArray({ 11.0, 15.0, 70.0, 0.1 }), 1.5 },
    { "a*exp(-b*x)", [] { return Formula("a*exp(-b*x)", 2); },
      [](double x, const std::vector<double>& p) { return p[0] * std::exp(-p[1] * x); }, MakeArray({ 80.0, 0.07 }),
      MakeArray({ 60.0, 0.1 }), 2.0 },
    { "a + b*x + c*x^2", [] { return Formula("a + b*x + c*x^2", 3); },
      [](double x, const std::vector<double>& p) { return p[0] + p[1] * x + p[2] * x * x; },
      MakeArray({ 4.0, -0.5, 0.02 }), MakeArray({ 1.0, 1.0, 1.0 }), 0.5 },
    { "3.5 + a * x * sin(x) - 1 / 2", [] { return Formula("3.5 + a * x * sin(x) - 1 / 2", 1); },
      [](double x, const std::vector<double>& p) { return 3.5 + p[0] * x * std::sin(x) - 0.5; }, MakeArray({ 0.7 }),
      MakeArray({ 1.0 }), 0.3 },
  };
  const auto grid = MakeGrid(50, 0.0, 1.0);
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  // Incremented per case, so the six cases use seeds 7 to 12. Inserting a case changes the noise
  // of those after it.
  unsigned int seed = 7;
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.name);
    auto parameterizer = entry.parameterizer();
    // The grid must be set before the model is generated, since the model is evaluated on it.
    parameterizer->SetDefaultTimeGrid(grid);
    auto model = parameterizer->GenerateParameterizedModel();
    const std::vector<double> truth(entry.truth.begin(), entry.truth.end());
    itk::Array<double> clean(grid.GetSize());
    // The samples come from the formula written in this test, so a wrong library formula can't
    // cancel itself out by also producing the data.
    for (unsigned int i = 0; i < grid.GetSize(); ++i)
      clean[i] = entry.curve(grid[i], truth);
    const auto signal = vrex::testing::AddNoise(clean, entry.sigma, seed++);

    // Both fits get identical noisy samples and start values, which leaves the implementation as
    // the difference.
    const std::vector<double> reference =
      vrex::testing::FitWithEigen(std::vector<double>(grid.begin(), grid.end()),
                                  std::vector<double>(signal.begin(), signal.end()), entry.curve,
                                  std::vector<double>(entry.start.begin(), entry.start.end()));
    const auto result = functor->Compute(signal, model, entry.start);
    // The bound is the parameter count, because the functor appends further outputs such as
    // chi_square. The comparison is with Eigen's result and not with truth, as noise moves the
    // best fit away from the true values.
    for (unsigned int i = 0; i < entry.truth.GetSize(); ++i)
      EXPECT_LT(vrex::testing::RelativeError(result[i], reference[i]), 1e-4)
        << model->GetParameterNames()[i] << ": library " << result[i] << ", Eigen " << reference[i];
  }
}
} // namespace
