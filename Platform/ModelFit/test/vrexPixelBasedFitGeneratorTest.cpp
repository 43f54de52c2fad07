/*
 * Fits models voxel by voxel to synthetic time series whose true parameters are known per voxel,
 * and checks the maps, result files, counts and stop behaviour that come out. A typical test turns
 * a curve function into a 4D image and gives it to a generator together with a model
 * parameterizer, a fit functor and sometimes start values and a mask. It then calls Generate and
 * reads the maps or the fit summary, so all inputs must be set before that call. The region
 * generator is fed a ready curve and a time grid in place of the image. The tests share the time
 * points, the per-voxel truth formulas and the mask rule below, so a change to one of these shifts
 * expected numbers in several tests.
 */
#include <vrexExponentialDecayModelParameterizer.h>
#include <vrexExtractTimeGrid.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexImageBasedParameterizationDelegate.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitResultFileWriter.h>
#include <vrexNormalizedSumOfSquaredDifferencesFitCostFunction.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexROIBasedParameterFitImageGenerator.h>

#include "vrexModelFitImageHelpers.h"
#include "vrexModelFitTestHelpers.h"

#include <itkCommand.h>
#include <itkImageFileReader.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>

namespace
{
using namespace vrex::testing;
using Generator = vrex::PixelBasedParameterFitImageGenerator;

// Later code depends on particular entries: index 2 is 4 s and index 3 is 6 s, where the NaN and
// infinite samples are planted and where the time grid is checked. The mean is 7 and the first
// entry is 0, at which a decay curve equals its amplitude.
const std::vector<double> Seconds = { 0, 2, 4, 6, 8, 10, 12, 14 };

// Per-voxel truth of the fixture.
double Slope(const itk::Index<3>& i) { return 0.5 + 0.25 * i[0] - 0.1 * i[1] + 0.05 * i[2]; }
// The largest z index used here is 3, so the value never falls below 7. It therefore stays clear
// of the start values 0 and 1, and a decay with this amplitude never degenerates to a zero curve.
double Offset(const itk::Index<3>& i) { return 10.0 + i[0] + 2.0 * i[1] - i[2]; }
// At least 3 for every index, so both the division in the decay curves and the expected rate 1 /
// Lambda stay finite.
double Lambda(const itk::Index<3>& i) { return 3.0 + i[0] + 0.5 * i[2]; }

// Takes out one voxel in three, spread diagonally: (0,0,0) is outside, (1,0,0) and (2,0,0) are
// inside. With three slices each x-y column loses exactly one voxel, so a 6 x 5 x 3 volume keeps
// 60 of its 90 voxels.
bool Inside(const itk::Index<3>& i) { return (i[0] + i[1] + i[2]) % 3 != 0; }

// Gives every generator a functor of its own, so a setting such as debug maps or Epsilon in one
// test does not carry over to another. The name registered here is the key under which the
// evaluation image is later looked up.
vrex::LevenbergMarquardtModelFitFunctor::Pointer MakeFunctor()
{
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  functor->RegisterEvaluationParameter("Chi^2", vrex::NormalizedSumOfSquaredDifferencesFitCostFunction::New());
  return functor;
}

// One row of the known-truth test: a curve to synthesise, the model that should explain it, and
// the parameters the fit has to return.
struct KnownCase
{
  const char* name;
  std::function<double(const itk::Index<3>&, double)> curve;
  // A factory and not a finished object, because the test attaches a start value delegate to what
  // it gets and the table itself is const.
  std::function<vrex::ModelParameterizerBase::Pointer()> parameterizer;
  // Pairs the name of a parameter map with the value expected at each voxel. The names must match
  // those the model uses, since the maps are looked up with at().
  std::vector<std::pair<std::string, std::function<double(const itk::Index<3>&)>>> truth;
  // Ordered by the model's parameter index, for example slope first and offset second for the
  // linear model.
  itk::Array<double> start;
};

// Proves the whole chain on noise-free curves: because the data follow the model exactly, the fit
// must return the generating parameters, and anything beyond solver precision points to a mix-up
// of voxels, times or parameter order.
TEST(PixelBasedParameterFitImageGenerator, KnownParametersComeBackAndMaskedVoxelsAreZero)
{
  // Three different extents, so swapped axes would put values at the wrong voxels and not go
  // unnoticed.
  const itk::Size<3> size = { { 5, 4, 3 } };
  // The last two rows describe the same curve in two forms. The built-in model returns the time
  // constant Lambda, while the formula returns its reciprocal, so the expected b is 1 / Lambda: at
  // voxel (1,0,0) lambda is 4 and b is 0.25.
  const KnownCase cases[] = {
    { "linear", [](const itk::Index<3>& i, double t) { return Offset(i) + Slope(i) * t; },
      []() -> vrex::ModelParameterizerBase::Pointer { return vrex::LinearModelParameterizer::New(); },
      { { "slope", Slope }, { "offset", Offset } }, MakeArray({ 1.0, 0.0 }) },
    { "exponential decay", [](const itk::Index<3>& i, double t) { return Offset(i) * std::exp(-t / Lambda(i)); },
      []() -> vrex::ModelParameterizerBase::Pointer { return vrex::ExponentialDecayModelParameterizer::New(); },
      { { "y0", Offset }, { "lambda", Lambda } }, MakeArray({ 10.0, 4.0 }) },
    { "formula a*exp(-b*x)",
      [](const itk::Index<3>& i, double t) { return Offset(i) * std::exp(-t / Lambda(i)); },
      []() -> vrex::ModelParameterizerBase::Pointer {
        // A formula model needs both its parameter count and its text before it can be used; a and
        // b in the text become the names of the maps.
        auto p = vrex::GenericParamModelParameterizer::New();
        p->SetNumberOfParameters(2);
        p->SetFunctionString("a*exp(-b*x)");
        return p;
      },
      { { "a", Offset }, { "b", [](const itk::Index<3>& i) { return 1.0 / Lambda(i); } } }, MakeArray({ 10.0, 0.2 }) },
  };
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.name);
    // Only the first six characters go into the file name, giving linear, expone and formul. This
    // keeps the blanks, stars and brackets of the third name out of it while the three stay
    // distinct.
    const auto image = MakeSeries(size, Seconds, entry.curve, std::string(entry.name).substr(0, 6) + ".nrrd");
    ASSERT_EQ(image->GetDimension(), 4u);
    const auto grid = vrex::ExtractTimeGrid(image);
    // Stops here if the length is wrong, since the next line reads index 3. That entry being 6
    // shows the grid uses the same unit as Seconds, on which the expected slopes and decay
    // constants depend.
    ASSERT_EQ(grid.GetSize(), Seconds.size());
    EXPECT_DOUBLE_EQ(grid[3], 6.0);

    auto parameterizer = entry.parameterizer();
    auto delegate = vrex::ValueBasedParameterizationDelegate::New();
    delegate->SetInitialParameterization(entry.start);
    // The start values travel inside the parameterizer, not through the generator, so they have to
    // be attached before the fit runs.
    parameterizer->SetInitialParameterizationDelegate(delegate);
    auto generator = Generator::New();
    generator->SetModelParameterizer(parameterizer);
    generator->SetDynamicImage(image);
    generator->SetMask(MakeMask(image, Inside));
    generator->SetFitFunctor(MakeFunctor());
    generator->Generate();

    const auto parameters = generator->GetParameterImages();
    // Equal sizes together with the lookups by name below mean that there is a map for each
    // expected parameter and no extra one.
    ASSERT_EQ(parameters.size(), entry.truth.size());
    EXPECT_EQ(generator->GetCriterionImages().count("chi_square"), 1u);
    EXPECT_EQ(generator->GetEvaluationParameterImages().count("Chi^2"), 1u);
    for (const auto& [name, truth] : entry.truth)
    {
      // Converted so that the voxel index is at hand, which the truth functions and the mask rule
      // both take.
      const auto volume = ToItk(parameters.at(name));
      for (itk::ImageRegionIteratorWithIndex<Volume> it(volume, volume->GetLargestPossibleRegion()); !it.IsAtEnd();
           ++it)
      {
        // Inside the mask the tolerance is relative for truths above 1 and absolute below: an
        // offset of 13 may be off by 1.3e-5, a slope of 0.5 by 1e-6. Outside, the comparison with
        // 0 is exact, because those voxels are not fitted at all.
        if (Inside(it.GetIndex()))
          EXPECT_NEAR(it.Get(), truth(it.GetIndex()), 1e-6 * std::max(1.0, std::abs(truth(it.GetIndex()))))
            << name << " " << it.GetIndex();
        else
          EXPECT_EQ(it.Get(), 0.0) << name << " " << it.GetIndex();
      }
      // On the input's step-0 geometry.
      EXPECT_EQ(parameters.at(name)->GetDimension(), 3u);
      vrex::Point3D a = parameters.at(name)->GetGeometry(0)->GetOrigin(), b = image->GetGeometry(0)->GetOrigin();
      EXPECT_EQ(a, b);
    }
  }
}

// Shows that start values taken from an image arrive at the right voxel and the right parameter.
// The trick is a parameter without influence on the model: the solver has no reason to change b,
// so its map plays back the start values.
TEST(PixelBasedParameterFitImageGenerator, ImageStartValuesReachTheFunctor)
{
  const itk::Size<3> size = { { 4, 3, 2 } };
  const auto image = MakeSeries(size, Seconds, [](const itk::Index<3>& i, double t) { return Offset(i) + 0 * t; },
                                "start.nrrd");
  // A mask that is true everywhere serves as a ready-made volume with the geometry of the series;
  // its pixels are overwritten next, so here it is no longer a mask.
  auto startImage = MakeMask(image, [](const itk::Index<3>&) { return true; });
  auto* data = static_cast<unsigned char*>(startImage->GetVolumeData(0)->GetData());
  // The 24 voxels are 4 x 3 x 2, and the largest value is 3 * 23 + 1 = 70, which fits an unsigned
  // char. Each voxel gets a different number, so a shifted or transposed read would show.
  for (unsigned int i = 0; i < 24; ++i)
    data[i] = static_cast<unsigned char>(3 * i + 1);
  auto parameterizer = vrex::GenericParamModelParameterizer::New();
  parameterizer->SetNumberOfParameters(2);
  parameterizer->SetFunctionString("a + 0*b*x");
  auto delegate = vrex::ImageBasedParameterizationDelegate::New();
  delegate->SetInitialParameterization(MakeArray({ 1.0, -5.0 }));
  // Index 1 is b. The image takes the place of the constant -5 for that parameter, while a still
  // starts from 1 everywhere; a map of -5 would mean that the image was ignored.
  delegate->AddInitialParameterImage(startImage, 1);
  parameterizer->SetInitialParameterizationDelegate(delegate);
  auto generator = Generator::New();
  generator->SetModelParameterizer(parameterizer);
  generator->SetDynamicImage(image);
  generator->SetFitFunctor(MakeFunctor());
  generator->Generate();
  const auto b = ToItk(generator->GetParameterImages().at("b"));
  const auto a = ToItk(generator->GetParameterImages().at("a"));
  for (unsigned int i = 0; i < 24; ++i)
  {
    // Both loops walk the buffer in the same order, so voxel 5 must hold 16. The equality is exact
    // because b is passed through and not computed.
    EXPECT_EQ(b->GetBufferPointer()[i], 3.0 * i + 1) << i;
    // ComputeIndex turns the buffer position back into x, y, z: position 5 is (1,1,0), where the
    // constant curve and hence a is 13.
    EXPECT_NEAR(a->GetBufferPointer()[i], Offset(b->ComputeIndex(i)), 1e-9) << i;
  }
}

// Writes the results to disk and reads them back, then checks how file names are formed from map
// names and how a missing extension or directory is handled.
TEST(PixelBasedParameterFitImageGenerator, ResultFilesEqualTheImages)
{
  const itk::Size<3> size = { { 4, 3, 2 } };
  const auto image = MakeSeries(size, Seconds, [](const itk::Index<3>& i, double t) { return Offset(i) + Slope(i) * t; },
                                "files.nrrd");
  auto generator = Generator::New();
  generator->SetModelParameterizer(vrex::LinearModelParameterizer::New());
  generator->SetDynamicImage(image);
  auto functor = MakeFunctor();
  // Adds the solver's debug maps to the output, so that the file check below covers them as well;
  // it must be set before the fit.
  functor->SetDebugParameterMaps(true);
  generator->SetFitFunctor(functor);
  generator->Generate();
  // Debug outputs are delivered with the criteria.
  EXPECT_EQ(generator->GetCriterionImages().count("stop_condition"), 1u);

  // The count below takes in every entry of this directory, so it holds only if the directory has
  // no other files in it at this point.
  std::filesystem::create_directory("out");
  vrex::storeModelFitGeneratorResults("out/result.nii.gz", generator);
  std::map<std::string, vrex::Image::Pointer> all;
  // Gathers the four result tables into one by name. Map insertion keeps the first entry when a
  // name repeats, so the number of entries equals the number of distinct names, which is also the
  // number of distinct files.
  for (const auto& table : { generator->GetParameterImages(), generator->GetDerivedParameterImages(),
                             generator->GetCriterionImages(), generator->GetEvaluationParameterImages() })
    all.insert(table.begin(), table.end());
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator("out"))
  {
    ++files;
    // extension() returns only the part from the last dot, so for .nii.gz it yields .gz.
    EXPECT_EQ(entry.path().extension(), ".gz") << entry.path();
  }
  EXPECT_EQ(files, all.size());
  for (const auto& [name, result] : all)
  {
    auto reader = itk::ImageFileReader<Volume>::New();
    // The map name goes between the base name and the complete double extension: slope becomes
    // result_slope.nii.gz, not result.nii_slope.gz.
    reader->SetFileName("out/result_" + vrex::MakeResultFileNameSafe(name) + ".nii.gz");
    reader->Update();
    const auto expected = ToItk(result);
    // Compared at float precision, so a file that stores the values as float passes too.
    for (unsigned int i = 0; i < 24; ++i)
      EXPECT_FLOAT_EQ(reader->GetOutput()->GetBufferPointer()[i], expected->GetBufferPointer()[i]) << name;
  }
  EXPECT_EQ(vrex::MakeResultFileNameSafe("Chi^2"), "Chi^2");
  // Dots, slashes and blanks each turn into one underscore, so the two leading "../" groups give
  // six. A map name therefore cannot lead out of the target directory, while a character such as ^
  // is kept.
  EXPECT_EQ(vrex::MakeResultFileNameSafe("../../etc/x"), "______etc_x");
  EXPECT_EQ(vrex::MakeResultFileNameSafe("a b/c"), "a_b_c");
  // Default extension.
  vrex::storeModelFitGeneratorResults("out/plain", generator);
  // This call comes after the count of files above, because it adds more files to the same
  // directory.
  EXPECT_TRUE(std::filesystem::exists("out/plain_slope.nrrd"));
  // A location that cannot be written: nothing is written.
  EXPECT_THROW(vrex::storeModelFitGeneratorResults("missing/dir/result.nrrd", generator), vrex::Exception);
  EXPECT_FALSE(std::filesystem::exists("missing"));
}

// Fits the same image with 1, 3 and 8 threads and demands identical maps, so no voxel may depend
// on how the work is divided or on which voxel a worker fitted before.
TEST(PixelBasedParameterFitImageGenerator, ResultsDoNotDependOnTheThreadCount)
{
  const itk::Size<3> size = { { 9, 7, 3 } };
  // The added term takes the values 0 to 0.04 from a fixed pattern of index and time. The curve is
  // then no exact decay, so the solver ends at a compromise where small differences in the
  // calculation could show, yet each run sees the same data.
  const auto image = MakeSeries(
    size, Seconds, [](const itk::Index<3>& i, double t) { return Offset(i) * std::exp(-t / Lambda(i)) + 0.01 * ((i[0] * 7 + i[1] * 3 + static_cast<long>(t)) % 5); },
    "threads.nrrd");
  std::vector<std::vector<double>> results;
  for (const unsigned int threads : { 1u, 3u, 8u })
  {
    auto generator = Generator::New();
    generator->SetModelParameterizer(vrex::ExponentialDecayModelParameterizer::New());
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(MakeFunctor());
    generator->SetNumberOfThreads(threads);
    generator->Generate();
    const auto volume = ToItk(generator->GetParameterImages().at("lambda"));
    // Copies the pixels out, because the generator and its maps go away at the end of each pass.
    // The length must match the size above, 189 voxels.
    results.emplace_back(volume->GetBufferPointer(), volume->GetBufferPointer() + 9 * 7 * 3);
  }
  // Comparing the vectors is exact, without tolerance, and a NaN in either one would also make it
  // fail.
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

// Builds a two-parameter formula model. Each formula passed in mentions both a and b, if need be
// with a factor of 0, so that the count of 2 agrees with the text. Returning the base pointer lets
// the same case table hold formula models and built-in ones.
vrex::ModelParameterizerBase::Pointer Formula(const std::string& formula)
{
  auto parameterizer = vrex::GenericParamModelParameterizer::New();
  parameterizer->SetNumberOfParameters(2);
  parameterizer->SetFunctionString(formula);
  return parameterizer.GetPointer();
}

// One row of the count test: a curve, a model and a predicate that tells, without looking at the
// fit, which voxels should stay at the start.
struct UnmovedCase
{
  const char* name;
  std::function<double(const itk::Index<3>&, double)> curve;
  std::function<vrex::ModelParameterizerBase::Pointer()> parameterizer;
  // The voxels (inside the mask) whose fit cannot leave the start (1, 0).
  std::function<bool(const itk::Index<3>&)> stays;
};

// A fit that ends at its start values is counted: a model that does not
// change with its parameters stays in every voxel, a curve that the start
// values already fit exactly stays where it does, and every other voxel
// moves. The count equals the voxels whose maps hold the start values
// (read back from the maps), whatever the thread count; a region fit
// counts its one curve.
TEST(PixelBasedParameterFitImageGenerator, FitsThatEndAtTheirStartValuesAreCounted)
{
  const itk::Size<3> size = { { 6, 5, 3 } };
  // With 60 voxels inside the mask the expected counts are 0, 60, 10 and 0. In the third row the
  // first column holds the curve t, which is exactly slope 1 and offset 0. In the last row b stays
  // at 0, but a moves away from 1, and a voxel counts only if all its parameters stay.
  const UnmovedCase cases[] = {
    { "every voxel moves", [](const itk::Index<3>& i, double t) { return Offset(i) + Slope(i) * t; },
      []() -> vrex::ModelParameterizerBase::Pointer { return vrex::LinearModelParameterizer::New(); },
      [](const itk::Index<3>&) { return false; } },
    { "a model without its parameters", [](const itk::Index<3>& i, double t) { return Offset(i) + Slope(i) * t; },
      [] { return Formula("0*a + 0*b*x"); }, [](const itk::Index<3>&) { return true; } },
    { "the start fits the first column",
      [](const itk::Index<3>& i, double t) { return i[0] == 0 ? t : Offset(i) + Slope(i) * t; },
      []() -> vrex::ModelParameterizerBase::Pointer { return vrex::LinearModelParameterizer::New(); },
      [](const itk::Index<3>& i) { return i[0] == 0; } },
    { "one parameter moves", [](const itk::Index<3>& i, double t) { return Offset(i) + Slope(i) * t; },
      [] { return Formula("a + 0*b*x"); }, [](const itk::Index<3>&) { return false; } },
  };
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.name);
    const auto image = MakeSeries(size, Seconds, entry.curve, "unmoved.nrrd");
    const auto mask = MakeMask(image, Inside);
    // Worked out from the mask rule and the predicate alone, so that the generator's count is
    // checked against something it did not produce itself.
    std::size_t expected = 0;
    for (itk::IndexValueType z = 0; z < 3; ++z)
      for (itk::IndexValueType y = 0; y < 5; ++y)
        for (itk::IndexValueType x = 0; x < 6; ++x)
          expected += Inside({ { x, y, z } }) && entry.stays({ { x, y, z } }) ? 1 : 0;
    for (const unsigned int threads : { 1u, 4u })
    {
      auto parameterizer = entry.parameterizer();
      auto delegate = vrex::ValueBasedParameterizationDelegate::New();
      // Index 0 starts at 1 and index 1 at 0. Voxel (2,0,0) shows why both matter: its true slope
      // is 1, equal to the start, but its offset is 12, so the fit as a whole has moved.
      delegate->SetInitialParameterization(MakeArray({ 1.0, 0.0 }));
      parameterizer->SetInitialParameterizationDelegate(delegate);
      auto generator = Generator::New();
      generator->SetModelParameterizer(parameterizer);
      generator->SetDynamicImage(image);
      generator->SetMask(mask);
      generator->SetFitFunctor(MakeFunctor());
      generator->SetNumberOfThreads(threads);
      generator->Generate();
      EXPECT_EQ(generator->GetNumberOfUnmovedFits(), expected) << threads << " threads";

      // The maps agree: exactly the counted voxels hold the start values.
      const auto names = parameterizer->GetParameterNames();
      const auto first = ToItk(generator->GetParameterImages().at(names[0]));
      const auto second = ToItk(generator->GetParameterImages().at(names[1]));
      std::size_t atStart = 0;
      for (itk::ImageRegionIteratorWithIndex<Volume> it(first, first->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
        atStart += Inside(it.GetIndex()) && it.Get() == 1.0 && second->GetPixel(it.GetIndex()) == 0.0 ? 1 : 0;
      EXPECT_EQ(atStart, expected);
    }
  }

  // A region fit counts its one curve.
  const auto image = MakeSeries(size, Seconds, [](const itk::Index<3>&, double t) { return 2.0 + 3.0 * t; }, "roi.nrrd");
  // From the start (1, 0) the first formula has to travel to (3, 2), so nothing is counted. The
  // second is 0 whatever its parameters are, so its single fit ends where it began.
  for (const auto& [formula, unmoved] : { std::pair<const char*, std::size_t>{ "a*x + b", 0 }, { "0*a + 0*b*x", 1 } })
  {
    SCOPED_TRACE(formula);
    auto generator = vrex::ROIBasedParameterFitImageGenerator::New();
    auto parameterizer = Formula(formula);
    auto delegate = vrex::ValueBasedParameterizationDelegate::New();
    delegate->SetInitialParameterization(MakeArray({ 1.0, 0.0 }));
    parameterizer->SetInitialParameterizationDelegate(delegate);
    generator->SetModelParameterizer(parameterizer);
    generator->SetFitFunctor(MakeFunctor());
    // The region generator gets its curve directly; the image above only supplies the time grid
    // and the geometry for the mask. The curve needs one value per time point.
    itk::Array<double> signal(static_cast<unsigned int>(Seconds.size()));
    for (unsigned int k = 0; k < Seconds.size(); ++k)
      signal[k] = 2.0 + 3.0 * Seconds[k];
    generator->SetSignal(signal);
    generator->SetTimeGrid(vrex::ExtractTimeGrid(image));
    generator->SetMask(MakeMask(image, Inside));
    generator->Generate();
    EXPECT_EQ(generator->GetNumberOfUnmovedFits(), unmoved);
  }
}

// "Did not move" is the solver's own record: a parameter counts where it
// ended bit-equal to its start. Noise around 0 moves every parameter by
// little (within the solver's difference step of the start, 0): none is
// named. A constant series that the start values already fit leaves every
// parameter, and so every voxel, at the start. A formula without a finite
// value anywhere fits nothing, whatever the curves hold.
TEST(PixelBasedParameterFitImageGenerator, DidNotMoveIsTheSolversRecordAndNothingFittedIsNamed)
{
  const itk::Size<3> size = { { 6, 5, 3 } };
  // A fixed sequence, the same on every machine: values within 1e-6 of 0.
  const auto noise = [](const itk::Index<3>& i, double t) {
    // The later product wraps around in unsigned arithmetic, which is well defined. The remainder
    // lies in 0 to 2000 and is mapped to -1 to 1 before scaling: k = 0 gives -1e-6, and k = 1
    // leaves 1207, which gives about 2.07e-7.
    const unsigned int k = static_cast<unsigned int>(i[0] + 7 * i[1] + 53 * i[2] + 331 * static_cast<int>(t));
    return 1e-6 * (static_cast<double>((k * 2654435761u) % 2001u) / 1000.0 - 1.0);
  };
  // The start arrays are in the order slope, offset. The constant series 5 is met exactly by (0,
  // 5), whereas the noise has a best line close to (0, 0) but not on it.
  const struct
  {
    const char* name;
    std::function<double(const itk::Index<3>&, double)> curve;
    itk::Array<double> start;
    bool unmoved;
  } cases[] = {
    { "noise around 0", noise, MakeArray({ 0.0, 0.0 }), false },
    { "a constant series at the start", [](const itk::Index<3>&, double) { return 5.0; }, MakeArray({ 0.0, 5.0 }),
      true },
  };
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.name);
    const auto image = MakeSeries(size, Seconds, entry.curve, "record.nrrd");
    auto parameterizer = vrex::LinearModelParameterizer::New();
    auto delegate = vrex::ValueBasedParameterizationDelegate::New();
    delegate->SetInitialParameterization(entry.start);
    parameterizer->SetInitialParameterizationDelegate(delegate);
    auto generator = Generator::New();
    generator->SetModelParameterizer(parameterizer);
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(MakeFunctor());
    generator->Generate();
    const auto& summary = generator->GetFitSummary();
    const std::size_t voxels = size[0] * size[1] * size[2];
    // No mask is set, so all 90 voxels are fitted, and in both cases each gives finite values.
    EXPECT_EQ(summary.fittedCurves, voxels);
    EXPECT_EQ(summary.curvesWithValues, voxels);
    EXPECT_EQ(summary.unmovedFits, entry.unmoved ? voxels : 0u);
    // One counter per parameter, here both alike, next to the count of whole fits above.
    EXPECT_EQ(summary.unmovedParameters, (std::vector<std::size_t>(2, entry.unmoved ? voxels : 0u)));
    // Stays empty even in the second case, where each parameter is counted as unmoved in every
    // voxel: a fit that stays put as a whole yields no note here, unlike the single stuck
    // parameter of the next test.
    EXPECT_TRUE(vrex::DescribeFitSummary(summary).empty());
    EXPECT_EQ(vrex::DescribeNothingFitted(summary), "");
    // The maps agree: a voxel counted holds its start values bit for bit,
    // one not counted differs.
    const auto slope = ToItk(generator->GetParameterImages().at("slope"));
    const auto offset = ToItk(generator->GetParameterImages().at("offset"));
    std::size_t atStart = 0;
    std::size_t near = 0;
    for (itk::ImageRegionIteratorWithIndex<Volume> it(slope, slope->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      // Uses "or" on purpose: for the noise the expected 0 then means that not even one of the two
      // parameters sits on its start value in any voxel.
      atStart += it.Get() == entry.start[0] || offset->GetPixel(it.GetIndex()) == entry.start[1] ? 1 : 0;
      // The best line through eight values within 1e-6 of 0 has a slope of at most 32/168 of 1e-6,
      // about 1.9e-7, which is well below this limit.
      near += std::abs(it.Get() - entry.start[0]) < 3.2e-6 ? 1 : 0;
    }
    EXPECT_EQ(atStart, entry.unmoved ? voxels : 0u);
    // The fits of the noise end within the solver's difference step of
    // the start: a tolerance would have named them.
    EXPECT_EQ(near, voxels);
  }

  // Finite curves, a formula without a finite value: nothing fitted, said so.
  const auto image = MakeSeries(size, Seconds, [](const itk::Index<3>& i, double t) { return Offset(i) + t; },
                                "nothing.nrrd");
  for (const bool region : { false, true })
  {
    SCOPED_TRACE(region);
    // Declared out here and filled by copy, because each generator lives only inside its own
    // branch.
    vrex::ParameterFitImageGeneratorBase::FitSummary summary;
    if (region)
    {
      auto generator = vrex::ROIBasedParameterFitImageGenerator::New();
      // The term x - x is 0 at every time point, so the model has no finite value anywhere,
      // although the curve itself is finite.
      generator->SetModelParameterizer(Formula("a/(x-x) + 0*b"));
      generator->SetFitFunctor(MakeFunctor());
      itk::Array<double> signal(static_cast<unsigned int>(Seconds.size()));
      for (unsigned int k = 0; k < Seconds.size(); ++k)
        signal[k] = 2.0 + Seconds[k];
      generator->SetSignal(signal);
      generator->SetTimeGrid(vrex::ExtractTimeGrid(image));
      generator->SetMask(MakeMask(image, Inside));
      generator->Generate();
      summary = generator->GetFitSummary();
    }
    else
    {
      auto generator = Generator::New();
      generator->SetModelParameterizer(Formula("a/(x-x) + 0*b"));
      generator->SetDynamicImage(image);
      generator->SetFitFunctor(MakeFunctor());
      generator->Generate();
      summary = generator->GetFitSummary();
      const auto a = ToItk(generator->GetParameterImages().at("a"));
      for (itk::ImageRegionIteratorWithIndex<Volume> it(a, a->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
        ASSERT_TRUE(std::isnan(it.Get())) << it.GetIndex();
    }
    // A curve counts as fitted as soon as the fit was tried on it; whether a finite value came out
    // is counted separately, and the message depends on that second number being 0.
    EXPECT_EQ(summary.fittedCurves, region ? 1u : 90u);
    EXPECT_EQ(summary.curvesWithValues, 0u);
    EXPECT_EQ(vrex::DescribeNothingFitted(summary),
              region ? "the fit of the mask's mean curve gave no finite parameter value (the model is not finite "
                       "there, for example a formula that divides by zero)"
                     : "the fit gave no finite parameter value in any of the 90 curves (the model is not finite "
                       "there, for example a formula that divides by zero)");
  }
}

// A parameter that never moves while the others do is counted by name, and
// curves with a NaN or an infinite value are counted apart and not as fits;
// the summary's notes say both. A region fit counts its one curve.
TEST(PixelBasedParameterFitImageGenerator, StuckParametersAndCurvesWithNaNAreCountedByName)
{
  const itk::Size<3> size = { { 6, 5, 3 } };
  const auto hasNaN = [](const itk::Index<3>& i) { return i[0] == 0; };
  // Exactly one voxel, which lies inside the mask, so that the singular wording of the note is
  // tested; the NaN voxels test the plural.
  const auto hasInfinity = [](const itk::Index<3>& i) { return i[0] == 1 && i[1] == 0 && i[2] == 0; };
  const auto image = MakeSeries(size, Seconds,
                                [&](const itk::Index<3>& i, double t) {
                                  // One bad sample out of eight is enough to keep a voxel from
                                  // being fitted. Comparing with == works because 4 and 6 are
                                  // exact entries of the time list.
                                  if (hasNaN(i) && t == 4.0)
                                    return std::numeric_limits<double>::quiet_NaN();
                                  if (hasInfinity(i) && t == 6.0)
                                    return std::numeric_limits<double>::infinity();
                                  return Offset(i) + Slope(i) * t;
                                },
                                "stuck.nrrd");
  // Of the 60 voxels inside the mask, 10 lie in the first column and hold NaN, 1 holds infinity
  // and 49 remain to be fitted. Bad voxels outside the mask are not counted anywhere.
  std::size_t nan = 0, infinite = 0, fitted = 0;
  for (itk::IndexValueType z = 0; z < 3; ++z)
    for (itk::IndexValueType y = 0; y < 5; ++y)
      for (itk::IndexValueType x = 0; x < 6; ++x)
      {
        const itk::Index<3> i = { { x, y, z } };
        if (!Inside(i))
          continue;
        (hasNaN(i) ? nan : hasInfinity(i) ? infinite : fitted) += 1;
      }
  // Guards the fixture: the expected texts below are written for several NaN voxels and a single
  // infinite one, so another size or mask rule has to stop here.
  ASSERT_GT(nan, 1u);
  ASSERT_EQ(infinite, 1u);
  for (const unsigned int threads : { 1u, 4u })
  {
    SCOPED_TRACE(threads);
    auto generator = Generator::New();
    generator->SetModelParameterizer(Formula("a + 0*b*x"));
    generator->SetDynamicImage(image);
    generator->SetMask(MakeMask(image, Inside));
    generator->SetFitFunctor(MakeFunctor());
    generator->SetNumberOfThreads(threads);
    generator->Generate();
    const auto& summary = generator->GetFitSummary();
    EXPECT_FALSE(summary.regionFit);
    EXPECT_EQ(summary.fittedCurves, fitted);
    EXPECT_EQ(summary.nanCurves, nan);
    EXPECT_EQ(summary.infiniteCurves, infinite);
    EXPECT_EQ(summary.unmovedFits, 0u) << "a moves in every fitted voxel";
    EXPECT_EQ(summary.parameterNames, (std::vector<std::string>{ "a", "b" }));
    // Follows the order of the parameter names: a never stays and b stays in all 49 fitted voxels.
    // The bad voxels add nothing to these counters.
    EXPECT_EQ(summary.unmovedParameters, (std::vector<std::size_t>{ 0, fitted }));
    const std::string count = std::to_string(fitted);
    // The order of the notes is part of the check: stuck parameters first, then NaN curves, then
    // infinite ones.
    EXPECT_EQ(vrex::DescribeFitSummary(summary),
              (std::vector<std::string>{
                "b did not move from its start value in " + count + " of " + count +
                  " voxels: there its value is the start value, not a fit of the data (the model did not change "
                  "with b, or its start value already was the best fit).",
                std::to_string(nan) + " voxels hold NaN values and were not fitted: their maps are NaN there.",
                "1 voxel holds infinite values and was not fitted: its maps are NaN there." }));
  }

  // The mean curve of a region: b stays, a moves; a NaN in the curve leaves it unfitted.
  for (const bool withNaN : { false, true })
  {
    SCOPED_TRACE(withNaN);
    auto generator = vrex::ROIBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(Formula("a + 0*b*x"));
    generator->SetFitFunctor(MakeFunctor());
    itk::Array<double> signal(static_cast<unsigned int>(Seconds.size()));
    // Index 2 is the sample at 4 s; all others follow 2 + 3t, so a ends away from its start while
    // b has no influence.
    for (unsigned int k = 0; k < Seconds.size(); ++k)
      signal[k] = withNaN && k == 2 ? std::numeric_limits<double>::quiet_NaN() : 2.0 + 3.0 * Seconds[k];
    generator->SetSignal(signal);
    generator->SetTimeGrid(vrex::ExtractTimeGrid(image));
    generator->SetMask(MakeMask(image, Inside));
    generator->Generate();
    const auto& summary = generator->GetFitSummary();
    EXPECT_TRUE(summary.regionFit);
    EXPECT_EQ(summary.fittedCurves, withNaN ? 0u : 1u);
    EXPECT_EQ(summary.nanCurves, withNaN ? 1u : 0u);
    EXPECT_EQ(summary.unmovedParameters, (std::vector<std::size_t>{ 0, withNaN ? 0u : 1u }));
    const std::vector<std::string> notes = vrex::DescribeFitSummary(summary);
    // One note in either case: a curve that was not fitted reports its NaN and says nothing about
    // b.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], withNaN ? "The mean curve holds NaN values and was not fitted: its maps are NaN."
                                : "b did not move from its start value in the fit of the mean curve: there its value "
                                  "is the start value, not a fit of the data (the model did not change with b, or "
                                  "its start value already was the best fit).");
  }

  // The solver's resolution: its relative difference step sqrt(Epsilon).
  auto functor = MakeFunctor();
  functor->SetEpsilon(1e-8);
  EXPECT_DOUBLE_EQ(functor->GetStartValueTolerance(), 1e-4);
}

// A fit functor that asks the generator to stop while it fits the first
// voxel, and counts the voxels it is given.
class StoppingFunctor : public vrex::ModelFitFunctorBase
{
public:
  vrexClassMacro(StoppingFunctor, vrex::ModelFitFunctorBase);
  vrexNewMacro(Self);
  // Has to be set before the fit starts, since the first call of DoModelFit uses it. It is a plain
  // pointer that does not keep the generator alive.
  vrex::ParameterFitImageGeneratorBase* generator = nullptr;
  // Mutable because DoModelFit is const, and atomic because several workers call it at the same
  // time.
  mutable std::atomic<unsigned int> fitted{ 0 };

protected:
  ParametersType DoModelFit(const InputPixelArrayType&, const vrex::ModelBase*, const ParametersType& initial,
                            DebugParameterMapType&) const override
  {
    // The increment hands back the old value in one atomic step, so exactly one call sees 0 and
    // asks for the stop, however many workers run.
    if (fitted++ == 0)
      generator->RequestStop();
    // No solving takes place; the start values are a valid result, which keeps each voxel cheap.
    return initial;
  }
  ParameterNamesType GetDebugNames() const override { return {}; }
};
} // namespace

// A stop asked during the fit ends it between voxels: each worker finishes
// the voxel it fits and takes no further one (not the rest of its chunk of
// voxels, which for a slow model takes seconds).
TEST(PixelBasedParameterFitImageGenerator, AStopEndsTheFitBetweenVoxels)
{
  // 4800 voxels, far more than there are workers, so a fit that carried on after the stop would
  // exceed the limit below by a wide margin.
  const itk::Size<3> size = { { 40, 30, 4 } };
  const auto image = MakeSeries(size, Seconds, [](const itk::Index<3>& i, double t) { return Offset(i) + Slope(i) * t; },
                                "between.nrrd");
  for (const unsigned int threads : { 1u, 3u })
  {
    SCOPED_TRACE(threads);
    auto generator = Generator::New();
    auto functor = StoppingFunctor::New();
    functor->generator = generator;
    generator->SetModelParameterizer(vrex::LinearModelParameterizer::New());
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(functor);
    generator->SetNumberOfThreads(threads);
    // Written out and not as EXPECT_THROW, because the text of the exception is checked too, which
    // tells a stop from some other failure.
    try
    {
      generator->Generate();
      ADD_FAILURE() << "the stopped fit ran to its end";
    }
    catch (const vrex::Exception& e)
    {
      EXPECT_STREQ(e.GetDescription(), "The fit was stopped.");
    }
    // With one thread the two bounds together require exactly one fitted voxel.
    EXPECT_GE(functor->fitted.load(), 1u);
    EXPECT_LE(functor->fitted.load(), threads) << "one voxel at most per worker after the stop";
    EXPECT_TRUE(generator->GetParameterImages().empty());
  }
}

// A stop request ends a fit without results: asked before the start, the
// fit does not begin; asked from the progress of a running fit (at 5 %),
// the voxels left are not fitted and the results of the previous run stay.
// The same generator stays stopped.
TEST(PixelBasedParameterFitImageGenerator, AStoppedFitThrowsAndKeepsThePreviousResults)
{
  const itk::Size<3> size = { { 40, 30, 4 } };
  const auto image = MakeSeries(size, Seconds, [](const itk::Index<3>& i, double t) { return Offset(i) + Slope(i) * t; },
                                "stopped.nrrd");
  // Each call returns a new generator. The two halves of the test need separate ones, because a
  // stop request is not cleared by a later Generate.
  const auto makeGenerator = [&image]()
  {
    auto generator = Generator::New();
    generator->SetModelParameterizer(vrex::LinearModelParameterizer::New());
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(MakeFunctor());
    generator->SetNumberOfThreads(2);
    return generator;
  };

  auto before = makeGenerator();
  before->RequestStop();
  EXPECT_TRUE(before->IsStopRequested());
  try
  {
    before->Generate();
    ADD_FAILURE() << "a stopped fit ran";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_STREQ(e.GetDescription(), "The fit was stopped.");
  }
  EXPECT_TRUE(before->GetParameterImages().empty());

  auto running = makeGenerator();
  running->Generate();
  // Copies the table of image pointers and so keeps the images of the first run alive. The later
  // comparison is between pointers, so even a recalculated map with equal pixels would count as
  // replaced.
  const auto previous = running->GetParameterImages();
  ASSERT_EQ(previous.size(), 2u);
  // A negative value means that no stop has been asked yet, which makes the callback act only
  // once.
  double stoppedAt = -1;
  auto command = itk::CStyleCommand::New();
  // Carries the test's state through the untyped client data pointer. A C-style command takes a
  // plain function, and only a lambda without captures converts to one. The struct and the number
  // it points to must outlive the observed run.
  struct Stopper
  {
    Generator* generator;
    double* at;
  } stopper{ running.GetPointer(), &stoppedAt };
  command->SetClientData(&stopper);
  command->SetCallback(
    [](itk::Object*, const itk::EventObject&, void* data)
    {
      auto* s = static_cast<Stopper*>(data);
      if (*s->at < 0 && s->generator->GetProgress() >= 0.05)
      {
        *s->at = s->generator->GetProgress();
        s->generator->RequestStop();
      }
    });
  // Attached only after the first complete run; otherwise its progress events would have stopped
  // that run, and there would be no earlier results to compare with.
  running->AddObserver(itk::ProgressEvent(), command);
  EXPECT_THROW(running->Generate(), vrex::Exception);
  EXPECT_GE(stoppedAt, 0.05);
  // Complements the check above: the stop came at 5 % or later, and the run still ended short of
  // completion.
  EXPECT_LT(running->GetProgress(), 1.0) << "the fit did not run to its end";
  EXPECT_EQ(running->GetParameterImages().at("slope"), previous.at("slope")) << "the previous results stay";
  EXPECT_THROW(running->Generate(), vrex::Exception) << "a stopped generator stays stopped";
}
