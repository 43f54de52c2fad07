// Bounded fits of standard Tofts, extended Tofts and two-compartment
// exchange curves against scipy's bounded least squares (trust-region
// reflective) on numpy implementations of the same models
// (data/bounded_fit_reference.py wrote curves, starts and reference fits to
// data/bounded_fit_reference.txt), and the voxel-wise fit of a series made
// from the same curves.
#include <vrexExtendedToftsModelFactory.h>
#include <vrexExtendedToftsModelParameterizer.h>
#include <vrexStandardToftsModelFactory.h>
#include <vrexStandardToftsModelParameterizer.h>
#include <vrexTwoCompartmentExchangeModelFactory.h>
#include <vrexTwoCompartmentExchangeModelParameterizer.h>

#include <vrexExtractTimeGrid.h>
#include <vrexIOUtil.h>
#include <vrexImageCast.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexSimpleBarrierConstraintChecker.h>

#include "vrexBoundedFitReference.h"
#include "vrexPharmacokineticsTestHelpers.h"

#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace
{
using Checker = vrex::SimpleBarrierConstraintChecker;
using Functor = vrex::LevenbergMarquardtModelFitFunctor;

using vrex::testing::MakeChecker;
using vrex::testing::MakeSetup;
using vrex::testing::ModelSetup;
using vrex::testing::Reference;
using vrex::testing::ReferenceCase;
using vrex::testing::ToArray;

Reference ReadReference(const std::string& name)
{
  return vrex::testing::ReadReference(std::string(CRG_TEST_DATA_DIR) + "/" + name);
}

// The reference fits (the output of data/bounded_fit_reference.py, kept in
// the repository), read once per test program.
const Reference& LoadReference()
{
  static const Reference reference = ReadReference("bounded_fit_reference.txt");
  return reference;
}

Functor::Pointer MakeFunctor(const Checker* checker)
{
  auto functor = Functor::New();
  functor->SetConstraintChecker(checker);
  functor->SetDebugParameterMaps(true);
  return functor;
}

double Penalized(const itk::Array<double>& result, unsigned int parameters, unsigned int chiSquare,
                 const Checker* checker)
{
  double objective = result[chiSquare];
  const auto penalties = checker->GetPenalties(ToArray({ result.begin(), result.begin() + parameters }));
  for (unsigned int i = 0; i < penalties.GetSize(); ++i)
    objective += penalties[i] * penalties[i];
  return objective;
}

// Which parameters the data determine at a minimum both fits reached: a
// parameter's standard error is well below its range (a tenth of the box)
// and neither fit lies at a face where it has no effect on the curve: with
// Ktrans = 0 (Tofts) ve is free; with PS = 0 or ve = 0 (two-compartment
// exchange) the other is, and with F = 0 every other one. Near 0 means
// within three standard errors or 1 % of the box, as the errors of such a
// face (taken with a pseudo-inverse) can be as small as rounding.
std::vector<bool> Determined(const ReferenceCase& entry, const ModelSetup& setup, const itk::Array<double>& result)
{
  const std::size_t n = entry.truth.size();
  std::vector<bool> determined(n);
  for (std::size_t j = 0; j < n; ++j)
  {
    const double range = setup.upper[j] - setup.lower[j];
    determined[j] = entry.errors[j] > 0.0 && entry.errors[j] < 0.1 * range && entry.fitted[j] <= setup.upper[j];
  }
  const auto nearZero = [&](std::size_t j) {
    const double margin = std::max(3.0 * entry.errors[j], 0.01 * (setup.upper[j] - setup.lower[j]));
    return std::min(entry.fitted[j], result[static_cast<unsigned int>(j)]) < margin;
  };
  // (parameter at 0, parameters it leaves free)
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> faces;
  if (entry.model == "two_compartment_exchange")
    faces = { { 0, { 1, 2, 3 } }, { 1, { 2 } }, { 2, { 1 } } };
  else
    faces = { { 0, { 1 } } };
  for (const auto& face : faces)
    if (nearZero(face.first))
      for (const std::size_t free : face.second)
        determined[free] = false;
  return determined;
}

TEST(BoundedPharmacokineticFit, ReachesScipysBoundedMinimum)
{
  const Reference& reference = LoadReference();
  ASSERT_EQ(reference.grid.GetSize(), 151u);
  ASSERT_GE(reference.cases.size(), 100u);
  std::map<std::string, unsigned int> cases, onBound, lower, otherBasin, compared;
  for (const auto& entry : reference.cases)
  {
    std::ostringstream label;
    label << entry.model << " truth";
    for (const double v : entry.truth)
      label << ' ' << v;
    label << " noise " << entry.noise << " start " << entry.start << ' ' << entry.constraints;
    SCOPED_TRACE(label.str());
    ++cases[entry.model];
    const ModelSetup setup = MakeSetup(entry.model, reference);
    const auto checker = MakeChecker(setup, entry.constraints);
    ASSERT_TRUE(checker);
    const auto functor = MakeFunctor(checker);
    const auto model = setup.parameterizer->GenerateParameterizedModel();
    const unsigned int n = static_cast<unsigned int>(entry.truth.size());
    const auto result = functor->Compute(ToArray(entry.curve), model, ToArray(entry.startValues));
    const auto names = functor->GetParameterNames(model);
    const unsigned int chiSquare = n + static_cast<unsigned int>(model->GetNumberOfDerivedParameters());
    const double stop = result[result.GetSize() - 1];
    // Converged; or, under the factories' defaults (no upper bound on some
    // parameters), still lowering the error on the way to an infinite bound
    // (a blood flow beyond every finite one: the minimum lies at infinity)
    // when the evaluations ran out.
    bool towardsInfinity = false;
    for (unsigned int j = 0; j < n; ++j)
      towardsInfinity = towardsInfinity || (entry.constraints == "defaults" && result[j] > setup.upper[j]);
    if (!(towardsInfinity && stop == 5.0))
    {
      EXPECT_GE(stop, 1.0);
      EXPECT_LE(stop, 4.0);
    }

    // Inside every barrier: hard ones give 0, soft ones stay finite.
    const auto penalties = checker->GetPenalties(ToArray({ result.begin(), result.begin() + n }));
    for (unsigned int i = 0; i < penalties.GetSize(); ++i)
    {
      if (checker->GetConstraint(i).width == 0.0)
        EXPECT_EQ(penalties[i], 0.0) << "constraint " << i;
      else
        EXPECT_LT(penalties[i], 50.0) << "constraint " << i;
    }
    // At most the reference's squared error (with the soft zones' penalties
    // where the fit has them, as both minimise that).
    const double objective = Penalized(result, n, chiSquare, checker);
    if (objective > entry.objective * (1.0 + 1e-6))
    {
      // A local method may end in another basin than scipy's from the same
      // start (the two-compartment model with PS and ve near 0 has several,
      // and the zones add their own): accepted as a rare exception where
      // the result is a minimum of its own (the error rises above it on the
      // way to scipy's result) or lies within 2 % of scipy's error.
      double highest = 0.0;
      for (int k = 1; k < 40; ++k)
      {
        itk::Array<double> between(result);
        for (unsigned int j = 0; j < n; ++j)
          between[j] = result[j] + k / 40.0 * (entry.fitted[j] - result[j]);
        const auto curve = model->GetSignal(ToArray({ between.begin(), between.begin() + n }));
        double squares = 0.0;
        for (unsigned int i = 0; i < curve.GetSize(); ++i)
          squares += (entry.curve[i] - curve[i]) * (entry.curve[i] - curve[i]);
        between[chiSquare] = squares;
        highest = std::max(highest, Penalized(between, n, chiSquare, checker));
      }
      EXPECT_TRUE(highest > objective * (1.0 + 1e-9) || objective < entry.objective * 1.02)
        << objective << " against the reference's " << entry.objective;
      ++otherBasin[entry.model];
      continue;
    }
    // Where both reach the same minimum, the fitted curves agree far
    // inside the noise; so do the parameters the data determine, within
    // 5 % of their standard errors. Where the library found a lower minimum
    // than the reference, the reference's parameters are no constrained
    // minimum to compare with.
    const auto fittedCurve = model->GetSignal(ToArray({ result.begin(), result.begin() + n }));
    const auto referenceCurve = model->GetSignal(ToArray(entry.fitted));
    double meanSquare = 0.0;
    for (unsigned int i = 0; i < fittedCurve.GetSize(); ++i)
      meanSquare += (fittedCurve[i] - referenceCurve[i]) * (fittedCurve[i] - referenceCurve[i]) / fittedCurve.GetSize();
    const std::vector<bool> determined = Determined(entry, setup, result);
    if (objective < entry.objective * (1.0 - 1e-6))
      ++lower[entry.model];
    else
    {
      EXPECT_LE(std::sqrt(meanSquare), 0.05 * entry.noise);
      for (unsigned int j = 0; j < n; ++j)
        if (determined[j] && ++compared[entry.model])
          EXPECT_NEAR(result[j], entry.fitted[j], 0.05 * entry.errors[j] + 1e-6 * (1.0 + std::abs(entry.fitted[j])))
          << names[j] << " standard error " << entry.errors[j];
    }
    for (unsigned int j = 0; j < n; ++j)
      if (entry.constraints == "box" && (result[j] == setup.lower[j] || result[j] == setup.upper[j]))
        ++onBound[entry.model];
  }
  // The table has curves whose minimum lies on a bound for every model.
  for (const char* model : { "tofts", "extended_tofts", "two_compartment_exchange" })
  {
    EXPECT_GT(onBound[model], 0u) << model;
    std::cout << model << ": " << onBound[model] << " parameters on a bound, " << lower[model]
              << " fits below the reference's minimum, " << otherBasin[model] << " in another basin above it, "
              << compared[model] << " parameters compared\n";
    // Most parameters are determined by the data.
    EXPECT_GT(compared[model], cases[model]) << model;
    // Other basins stay the exception (at most 1 in 25 curves).
    EXPECT_LE(otherBasin[model] * 25, cases[model]) << model;
  }
}

// Fits that once never returned: the solver looped without evaluating the
// residuals (data/bounded_fit_endless_cases.txt: two-compartment exchange
// curves of the reference with soft zones of width 0.001 and 20000
// iterations, from the reference's far start and from random starts in and
// around the box). Each ends within its evaluation budget, converged at
// scipy's objective or below (from a random start, where a local method may
// end in a neighbouring basin, within 2 % of it), or with a stop condition
// that says it did not converge. A fit still running after a minute fails
// the test program instead of hanging it.
TEST(BoundedPharmacokineticFit, EndlessCasesEndWithinTheirBudget)
{
  const Reference endless = ReadReference("bounded_fit_endless_cases.txt");
  ASSERT_FALSE(endless.cases.empty());
  for (const auto& entry : endless.cases)
  {
    std::ostringstream label;
    label << entry.model << " noise " << entry.noise << " start";
    for (const double v : entry.startValues)
      label << ' ' << v;
    label << ' ' << entry.constraints;
    SCOPED_TRACE(label.str());
    const ModelSetup setup = MakeSetup(entry.model, endless);
    const auto checker = MakeChecker(setup, entry.constraints);
    ASSERT_TRUE(checker);
    const auto functor = MakeFunctor(checker);
    constexpr unsigned int iterations = 20000;
    functor->SetIterations(iterations);
    const auto model = setup.parameterizer->GenerateParameterizedModel();
    const unsigned int n = static_cast<unsigned int>(entry.truth.size());

    auto fit = std::async(std::launch::async, [&] {
      return functor->Compute(ToArray(entry.curve), model, ToArray(entry.startValues));
    });
    if (fit.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
      std::cerr << "The fit has not ended after 60 s.\n";
      std::_Exit(1);
    }
    const auto result = fit.get();
    const double stop = result[result.GetSize() - 1];
    const double evaluations = result[result.GetSize() - 2];
    EXPECT_LE(evaluations, iterations * (n + 1.0));
    const unsigned int chiSquare = n + static_cast<unsigned int>(model->GetNumberOfDerivedParameters());
    const double objective = Penalized(result, n, chiSquare, checker);
    if (stop >= 1.0 && stop <= 4.0)
      EXPECT_LE(objective, entry.objective * (entry.start == "random" ? 1.02 : 1.0 + 1e-6))
        << "converged above the reference's minimum";
    else
      EXPECT_TRUE(stop == 5.0 || stop == 6.0 || stop == 7.0 || stop == 8.0 ||
                  stop == Functor::StopConditionConstrainedMinimumNotReached)
        << "stop condition " << stop;
    for (unsigned int j = 0; j < n; ++j)
    {
      EXPECT_GE(result[j], setup.lower[j]);
      EXPECT_LE(result[j], setup.upper[j]);
    }
  }
}

// A double-valued series of the curves of one model (one voxel per curve
// along x), written as NRRD and loaded as the workbench loads files.
vrex::Image::Pointer MakeSeries(const Reference& reference, const std::vector<const ReferenceCase*>& curves,
                                const std::string& path)
{
  using Series = itk::Image<double, 4>;
  auto series = Series::New();
  Series::SizeType size = { { curves.size(), 2, 1, reference.grid.GetSize() } };
  series->SetRegions(size);
  Series::SpacingType spacing;
  spacing.Fill(1.0);
  spacing[3] = (reference.grid[1] - reference.grid[0]) * 1000.0;
  series->SetSpacing(spacing);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    const auto& curve = curves[static_cast<std::size_t>(i[0])]->curve;
    // The second row holds the curves in reverse order.
    const auto& other = curves[curves.size() - 1 - static_cast<std::size_t>(i[0])]->curve;
    it.Set((i[1] == 0 ? curve : other)[static_cast<std::size_t>(i[3])]);
  }
  auto writer = itk::ImageFileWriter<Series>::New();
  writer->SetInput(series);
  writer->SetFileName(path);
  writer->Update();
  return dynamic_cast<vrex::Image*>(vrex::IOUtil::Load(path).at(0).GetPointer());
}

TEST(BoundedPharmacokineticFit, VoxelWiseMapsEqualCurveByCurveFits)
{
  const Reference& reference = LoadReference();
  for (const char* modelName : { "tofts", "extended_tofts", "two_compartment_exchange" })
  {
    SCOPED_TRACE(modelName);
    std::vector<const ReferenceCase*> curves;
    for (const auto& entry : reference.cases)
      if (entry.model == modelName && entry.start == "factory" && entry.constraints == "box")
        curves.push_back(&entry);
    ASSERT_GE(curves.size(), 8u);
    const ModelSetup setup = MakeSetup(modelName, reference);
    const auto checker = MakeChecker(setup, "box");
    const auto functor = MakeFunctor(checker);
    const auto image = MakeSeries(reference, curves, std::string(modelName) + "_bounded.nrrd");
    ASSERT_EQ(vrex::ExtractTimeGrid(image), reference.grid);

    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(setup.parameterizer);
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(functor);
    generator->SetNumberOfThreads(4);
    generator->Generate();
    const auto maps = generator->GetParameterImages();
    const auto criteria = generator->GetCriterionImages();

    const auto model = setup.parameterizer->GenerateParameterizedModel();
    const auto names = model->GetParameterNames();
    const auto start = setup.parameterizer->GetDefaultInitialParameterization();
    for (unsigned int row = 0; row < 2; ++row)
      for (std::size_t x = 0; x < curves.size(); ++x)
      {
        const auto& curve = curves[row == 0 ? x : curves.size() - 1 - x]->curve;
        const auto single = functor->Compute(ToArray(curve), model, start);
        const itk::Index<3> index = { { static_cast<long>(x), static_cast<long>(row), 0 } };
        for (unsigned int j = 0; j < names.size(); ++j)
        {
          itk::Image<double, 3>::Pointer map;
          vrex::CastToItkImage(maps.at(names[j]), map);
          EXPECT_EQ(map->GetPixel(index), single[j]) << names[j] << " voxel " << x << ", " << row;
        }
        itk::Image<double, 3>::Pointer chi;
        vrex::CastToItkImage(criteria.at("chi_square"), chi);
        EXPECT_EQ(chi->GetPixel(index), single[static_cast<unsigned int>(names.size() +
                                                                          model->GetNumberOfDerivedParameters())]);
      }
  }
}
} // namespace
