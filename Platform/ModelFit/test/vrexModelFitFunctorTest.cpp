/*
 * Exercises the Levenberg-Marquardt functor directly on single curves: the order and content of
 * its output array, its reaction to unusable input, and its use from several threads. A
 * parameterizer is given a time grid and generates a model, which Compute fits to a signal from
 * given start values. Curves that can't be fitted come back as NaN with a stop condition, whereas
 * mismatched sizes, a null model or an invalid formula throw.
 */
#include <vrexExponentialDecayModelParameterizer.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexNormalizedSumOfSquaredDifferencesFitCostFunction.h>

#include "vrexModelFitTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using vrex::testing::MakeArray;
using vrex::testing::MakeGrid;

// Registers one extra criterion, so results hold the model parameters, chi_square and "Chi^2",
// followed by three debug values if debug is set.
vrex::LevenbergMarquardtModelFitFunctor::Pointer MakeFunctor(bool debug)
{
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  functor->RegisterEvaluationParameter("Chi^2", vrex::NormalizedSumOfSquaredDifferencesFitCostFunction::New());
  functor->SetDebugParameterMaps(debug);
  return functor;
}

TEST(LevenbergMarquardtModelFitFunctor, OutputsInOrderWithRecomputedCriteria)
{
  const auto grid = MakeGrid(25, 0.0, 2.0);
  auto parameterizer = vrex::ExponentialDecayModelParameterizer::New();
  parameterizer->SetDefaultTimeGrid(grid);
  auto model = parameterizer->GenerateParameterizedModel();
  const auto signal = vrex::testing::AddNoise(model->GetSignal(MakeArray({ 50.0, 10.0 })), 1.0, 11);
  for (const bool debug : { false, true })
  {
    SCOPED_TRACE(debug ? "debug" : "no debug");
    auto functor = MakeFunctor(debug);
    // The names define the indices used below: 0 and 1 are the parameters, 2 and 3 the criteria, 4
    // to 6 the debug values.
    std::vector<std::string> names = { "y0", "lambda", "chi_square", "Chi^2" };
    if (debug)
      names.insert(names.end(), { "optimization_time", "nr_of_iterations", "stop_condition" });
    EXPECT_EQ(functor->GetParameterNames(model), names);
    const auto result = functor->Compute(signal, model, MakeArray({ 30.0, 5.0 }));
    ASSERT_EQ(result.GetSize(), names.size());
    // The criteria are recomputed from the returned parameters, so values left over from an
    // earlier iteration would be noticed.
    const auto curve = model->GetSignal(MakeArray({ result[0], result[1] }));
    double ssd = 0.0;
    for (unsigned int i = 0; i < signal.GetSize(); ++i)
      ssd += (signal[i] - curve[i]) * (signal[i] - curve[i]);
    EXPECT_NEAR(result[2], ssd, 1e-12 * ssd);
    // The normalized criterion divides by the number of samples: with 25 samples, a squared sum of
    // 50 gives 2.
    EXPECT_NEAR(result[3], ssd / signal.GetSize(), 1e-12 * ssd);
    if (debug)
    {
      EXPECT_GE(result[4], 0.0);
      EXPECT_LT(result[4], 10.0);
      EXPECT_GE(result[5], 1.0);
      EXPECT_GE(result[6], 1.0); // converged
      EXPECT_LE(result[6], 8.0);
    }
  }
}

TEST(LevenbergMarquardtModelFitFunctor, FailedCurvesAreNaNAndSayWhy)
{
  // Debug output is needed here because the stop condition at index 6 tells the failures apart.
  auto functor = MakeFunctor(true);
  auto parameterizer = vrex::ExponentialDecayModelParameterizer::New();
  // Fewer samples than parameters.
  parameterizer->SetDefaultTimeGrid(MakeGrid(1, 0.0, 1.0));
  auto model = parameterizer->GenerateParameterizedModel();
  auto result = functor->Compute(MakeArray({ 3.0 }), model, MakeArray({ 1.0, 1.0 }));
  // Indices 0 to 3 cover both parameters and both criteria; the debug values are still filled in.
  for (unsigned int i = 0; i < 4; ++i)
    EXPECT_TRUE(std::isnan(result[i])) << i;
  EXPECT_EQ(result[6], vrex::LevenbergMarquardtModelFitFunctor::StopConditionTooFewSamples);
  // Non-finite model values at the start.
  parameterizer->SetDefaultTimeGrid(MakeGrid(5, 0.0, 1.0));
  // Generated anew so that the model uses the five-point grid set above.
  model = parameterizer->GenerateParameterizedModel();
  // A start lambda of 0 turns the exponent -t / lambda into 0 / 0 at t = 0, so the model is
  // already NaN before the first step.
  result = functor->Compute(MakeArray({ 1, 2, 3, 4, 5 }), model, MakeArray({ 1.0, 0.0 }));
  for (unsigned int i = 0; i < 4; ++i)
    EXPECT_TRUE(std::isnan(result[i])) << i;
  EXPECT_EQ(result[6], vrex::LevenbergMarquardtModelFitFunctor::StopConditionNonFiniteModel);
  // Non-finite samples.
  result = functor->Compute(MakeArray({ 1, 2, std::nan(""), 4, 5 }), model, MakeArray({ 1.0, 1.0 }));
  for (unsigned int i = 0; i < 4; ++i)
    EXPECT_TRUE(std::isnan(result[i])) << i;
  // The start lambda is 1 in this call, so the model is finite and the NaN sample is the cause.
  EXPECT_EQ(result[6], vrex::LevenbergMarquardtModelFitFunctor::StopConditionNonFiniteSamples);
}

TEST(LevenbergMarquardtModelFitFunctor, ConfigurationErrorsThrow)
{
  auto functor = MakeFunctor(false);
  auto parameterizer = vrex::LinearModelParameterizer::New();
  parameterizer->SetDefaultTimeGrid(MakeGrid(5, 0.0, 1.0));
  auto model = parameterizer->GenerateParameterizedModel();
  const auto signal = MakeArray({ 1, 2, 3, 4, 5 });
  // Three samples don't match the five grid points; the next calls pass one start value too many
  // and no model.
  EXPECT_THROW(functor->Compute(MakeArray({ 1, 2, 3 }), model, MakeArray({ 1, 0 })), vrex::Exception);
  EXPECT_THROW(functor->Compute(signal, model, MakeArray({ 1, 0, 0 })), vrex::Exception);
  EXPECT_THROW(functor->Compute(signal, nullptr, MakeArray({ 1, 0 })), vrex::Exception);
  // One scale for two parameters must be refused by Compute, not by the setter.
  functor->SetParameterScales(MakeArray({ 1.0 }));
  EXPECT_THROW(functor->Compute(signal, model, MakeArray({ 1, 0 })), vrex::Exception);
  functor->SetParameterScales(MakeArray({ 2.0, 0.5 }));
  // Valid scales must not change the solution or its units: 1 to 5 over times 0 to 4 still gives
  // slope 1 and offset 1.
  const auto scaled = functor->Compute(signal, model, MakeArray({ 0, 0 }));
  EXPECT_NEAR(scaled[0], 1.0, 1e-9);
  EXPECT_NEAR(scaled[1], 1.0, 1e-9);

  auto formula = vrex::GenericParamModelParameterizer::New();
  formula->SetNumberOfParameters(2);
  // With two parameters c is not allowed, and it is the 11th character. The functor must pass the
  // parser's error on instead of returning NaN.
  formula->SetFunctionString("a + b*x + c");
  formula->SetDefaultTimeGrid(MakeGrid(5, 0.0, 1.0));
  auto formulaModel = formula->GenerateParameterizedModel();
  try
  {
    functor->SetParameterScales({});
    functor->Compute(signal, formulaModel, MakeArray({ 1, 1 }));
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_NE(std::string(e.what()).find("\"a + b*x + c\" at position 11"), std::string::npos) << e.what();
  }
}

TEST(LevenbergMarquardtModelFitFunctor, ConcurrentCallsEqualSerialCalls)
{
  const auto grid = MakeGrid(20, 0.0, 1.5);
  auto parameterizer = vrex::GenericParamModelParameterizer::New();
  parameterizer->SetNumberOfParameters(2);
  parameterizer->SetFunctionString("a*exp(-b*x)");
  parameterizer->SetDefaultTimeGrid(grid);
  // Debug values stay off because the optimization time would differ from run to run and break the
  // bitwise comparison.
  auto functor = MakeFunctor(false);
  constexpr unsigned int Curves = 10000;
  std::vector<itk::Array<double>> signals;
  signals.reserve(Curves);
  {
    auto model = parameterizer->GenerateParameterizedModel();
    // The amplitude repeats after 97 curves and the rate after 113, so a pair would recur after 97
    // * 113 = 10961 curves, more than are used here. Together with the seed i, this makes mixed-up
    // results visible.
    for (unsigned int i = 0; i < Curves; ++i)
      signals.push_back(
        vrex::testing::AddNoise(model->GetSignal(MakeArray({ 10.0 + i % 97, 0.05 + 0.001 * (i % 113) })), 0.2, i));
  }
  const auto start = MakeArray({ 20.0, 0.1 });
  std::vector<itk::Array<double>> serial(Curves);
  for (unsigned int i = 0; i < Curves; ++i)
    serial[i] = functor->Compute(signals[i], parameterizer->GenerateParameterizedModel(), start);

  // Sized in advance, so threads write to separate elements without a lock and no reallocation can
  // move them.
  std::vector<itk::Array<double>> parallel(Curves);
  std::vector<std::thread> threads;
  // The functor is shared by the eight threads, while a model is generated for each fit. The index
  // t is captured by value because the loop changes it while threads are starting.
  for (unsigned int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Curves are dealt out in steps of 8: thread 3 takes 3, 11, 19 and so on, so no index is
      // visited twice.
      for (unsigned int i = t; i < Curves; i += 8)
        parallel[i] = functor->Compute(signals[i], parameterizer->GenerateParameterizedModel(), start);
    });
  // Results may be read only after the join, which also makes the threads' writes visible here.
  for (auto& thread : threads)
    thread.join();
  for (unsigned int i = 0; i < Curves; ++i)
  {
    ASSERT_EQ(parallel[i].GetSize(), serial[i].GetSize());
    // Compares bits rather than values: equal NaN patterns pass, where == would fail, and 0.0
    // differs from -0.0.
    for (unsigned int k = 0; k < serial[i].GetSize(); ++k)
      ASSERT_EQ(std::memcmp(&parallel[i][k], &serial[i][k], sizeof(double)), 0) << "curve " << i << " output " << k;
  }
}
} // namespace
