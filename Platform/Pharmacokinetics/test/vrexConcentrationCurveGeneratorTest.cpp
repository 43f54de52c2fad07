/*
 * Converts simulated dynamic series into concentration curves, and reads an input function out of
 * a masked region, then compares both with values reached another way. Each series is computed
 * voxel by voxel from a formula, written to disk and loaded back before a generator receives it.
 * The expected numbers come either from ITK filters run on single frames or from the
 * concentrations that were used to simulate the signal. The refusal cases start from a working
 * generator, break one setting and expect a vrex::Exception.
 */
#include <vrexAterialInputFunctionGenerator.h>
#include <vrexConcentrationCurveGenerator.h>

#include <vrexExtractTimeGrid.h>
#include <vrexImageCast.h>
#include <vrexIOUtil.h>

#include <itkDivideImageFilter.h>
#include <itkExtractImageFilter.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkLabelStatisticsImageFilter.h>
#include <itkLogImageFilter.h>
#include <itkMultiplyImageFilter.h>
#include <itkNaryAddImageFilter.h>
#include <itkSubtractImageFilter.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Series = itk::Image<double, 4>;
using Volume = itk::Image<double, 3>;
// The last valid frame index is 9, so the end frame 10 used among the refused settings is the
// first one outside.
constexpr unsigned int Steps = 10;

// A 6x5x4 series of 10 steps (2 s frames): signals with zeros in the
// baseline of some voxels and signals below zero for others.
vrex::Image::Pointer MakeSeries(const std::function<double(const itk::Index<3>&, unsigned int)>& value)
{
  auto series = Series::New();
  Series::SizeType size = { { 6, 5, 4, Steps } };
  series->SetRegions(size);
  Series::SpacingType spacing;
  spacing.Fill(1.0);
  // The time spacing is in milliseconds while the extracted time grid is in seconds: frame 3 lies
  // at 6000 ms and is expected as 6.0 further down.
  spacing[3] = 2000.0;
  series->SetSpacing(spacing);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    // The 4D index is split into a voxel and a frame number, so a signal formula never has to deal
    // with the time axis.
    const auto i = it.GetIndex();
    it.Set(value({ { i[0], i[1], i[2] } }, static_cast<unsigned int>(i[3])));
  }
  // The file name is fixed and relative, so each call replaces the series.nrrd of the call before
  // in the working directory.
  auto writer = itk::ImageFileWriter<Series>::New();
  writer->SetInput(series);
  writer->SetFileName("series.nrrd");
  writer->Update();
  // The cast gives null if the first loaded object is not an image, and at(0) throws if nothing
  // was loaded. The returned smart pointer takes its reference before the temporary list of loaded
  // objects is released.
  return dynamic_cast<vrex::Image*>(vrex::IOUtil::Load("series.nrrd").at(0).GetPointer());
}

// The x index selects the kind of voxel. Column 0 is zero in frames 2 to 4, exactly the baseline
// window of MakeGenerator, so its baseline is 0. Column 1 drops to -3 after frame 6, which makes
// its ratio to the baseline negative. The other columns rise after frame 4: voxel (2, 1, 3) has
// the baseline 113 and reaches 113 + 20 * 2 = 153 in frame 6.
double Fixture(const itk::Index<3>& i, unsigned int t)
{
  if (i[0] == 0)
    return t >= 2 && t <= 4 ? 0.0 : 5.0 * t;                 // zero baseline
  if (i[0] == 1)
    return t > 6 ? -3.0 : 100.0 + i[1];                      // negative ratios for T2
  return 100.0 + 10 * i[1] + i[2] + (t > 4 ? 20.0 * (t - 4) : 0.0);
}

Volume::Pointer Step(const vrex::Image* image, unsigned int t)
{
  Series::Pointer series;
  vrex::CastToItkImage(image, series);
  auto extract = itk::ExtractImageFilter<Series, Volume>::New();
  extract->SetInput(series);
  auto region = series->GetLargestPossibleRegion();
  // A size of 0 tells the extract filter to drop this dimension; the index set next then selects
  // the frame to keep.
  region.SetSize(3, 0);
  region.SetIndex(3, t);
  extract->SetExtractionRegion(region);
  // ITK refuses to drop a dimension until it is told how to derive the smaller direction matrix.
  // This choice keeps the spatial 3x3 part.
  extract->SetDirectionCollapseToSubmatrix();
  extract->Update();
  return extract->GetOutput();
}

// S_BL of frames 2..4 with ITK's pixel-wise filters.
Volume::Pointer Baseline(const vrex::Image* image)
{
  auto add = itk::NaryAddImageFilter<Volume, Volume>::New();
  // Frames 2, 3 and 4 go to the inputs 0, 1 and 2, since the filter numbers its inputs from zero.
  for (unsigned int t = 2; t <= 4; ++t)
    add->SetInput(t - 2, Step(image, t));
  auto scale = itk::MultiplyImageFilter<Volume, Volume, Volume>::New();
  scale->SetInput(add->GetOutput());
  // Both ends of the window count, so the mean is taken over 4 - 2 + 1 = 3 frames.
  scale->SetConstant(1.0 / 3.0);
  scale->Update();
  return scale->GetOutput();
}

// Holds the settings the mode and refusal tests share. It chooses no mode, so callers have to
// switch on exactly one before they ask for the converted image.
vrex::ConcentrationCurveGenerator::Pointer MakeGenerator(const vrex::Image* image)
{
  auto generator = vrex::ConcentrationCurveGenerator::New();
  generator->SetDynamicImage(image);
  generator->SetBaselineStartTimeStep(2);
  generator->SetBaselineEndTimeStep(4);
  generator->SetFactor(2.5);
  return generator;
}

// With signal S and baseline b the modes are 2.5 * (S - b), 2.5 * (S - b) / b and -2.5 / 30 * ln(S
// / b). For S = 153 and b = 113 they give 100, about 0.885 and about -0.0253.
TEST(ConcentrationCurveGenerator, ModesAgreeWithITKFilters)
{
  const auto image = MakeSeries(Fixture);
  const auto baseline = Baseline(image);
  for (const int mode : { 0, 1, 2 })
  {
    SCOPED_TRACE(mode);
    auto generator = MakeGenerator(image);
    // Deriving all three flags from one number keeps exactly one of them on.
    generator->SetAbsoluteSignalEnhancement(mode == 0);
    generator->SetRelativeSignalEnhancement(mode == 1);
    generator->SetT2Weighted(mode == 2);
    generator->SetEchoTime(30.0);
    const auto converted = generator->GetConvertedImage();
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->GetTimeSteps(), Steps);
    EXPECT_EQ(vrex::ExtractTimeGrid(converted), vrex::ExtractTimeGrid(image));
    for (unsigned int t = 0; t < Steps; ++t)
    {
      const auto signal = Step(image, t);
      auto difference = itk::SubtractImageFilter<Volume, Volume, Volume>::New();
      difference->SetInput1(signal);
      difference->SetInput2(baseline);
      auto ratio = itk::DivideImageFilter<Volume, Volume, Volume>::New();
      // Only the relative mode divides the difference; the T2 mode needs the plain ratio S / b for
      // its logarithm.
      ratio->SetInput1(mode == 1 ? difference->GetOutput() : signal.GetPointer());
      ratio->SetInput2(baseline);
      auto log = itk::LogImageFilter<Volume, Volume>::New();
      log->SetInput(ratio->GetOutput());
      auto scale = itk::MultiplyImageFilter<Volume, Volume, Volume>::New();
      // Update pulls only the filters connected to this input. The division and the logarithm are
      // therefore not run at all in mode 0.
      scale->SetInput(mode == 0 ? difference->GetOutput() : mode == 1 ? ratio->GetOutput() : log->GetOutput());
      scale->SetConstant(mode == 2 ? -2.5 / 30.0 : 2.5);
      scale->Update();
      const auto result = Step(converted, t);
      for (itk::ImageRegionIteratorWithIndex<Volume> it(result, result->GetLargestPossibleRegion()); !it.IsAtEnd();
           ++it)
      {
        // Where the baseline is 0 or the ratio is negative, ITK yields a huge value or NaN, which
        // is replaced below. Mode 0 stays defined there: signal 30 over baseline 0 gives 75.
        double expected = scale->GetOutput()->GetPixel(it.GetIndex());
        const double b = baseline->GetPixel(it.GetIndex());
        // The undefined cases are 0.
        if ((mode >= 1 && b == 0.0) || (mode == 2 && !(signal->GetPixel(it.GetIndex()) / b > 0.0)))
          expected = 0.0;
        // The 1 in the tolerance keeps it usable for expected values at or near 0, and the second
        // term scales it for large ones.
        EXPECT_NEAR(it.Get(), expected, 1e-12 * (1 + std::abs(expected))) << it.GetIndex() << " t " << t;
      }
    }
  }
}

// Simulates signals from known concentrations at one flip angle and adds a second image of the
// same voxels at another angle. The generator has to undo the formula and return the
// concentrations.
TEST(ConcentrationCurveGenerator, VariableFlipAngleGivesTheConcentrationsBack)
{
  const double tr = 5.0, r1 = 4.5, alpha = 0.26, alphaPDW = 0.087;
  const auto spgr = [tr](double s0, double r1Value, double angle) {
    const double e = std::exp(-tr * r1Value);
    return s0 * std::sin(angle) * (1 - e) / (1 - std::cos(angle) * e);
  };
  const auto s0 = [](const itk::Index<3>& i) { return 1000.0 + 50.0 * i[0]; };
  const auto r10 = [](const itk::Index<3>& i) { return 1.0 / (1200.0 + 100.0 * i[1]); }; // 1/ms
  // Frames 0 to 4 hold no concentration and are the baseline window set below. Frame 7 at z = 2
  // holds 0.1 * 3 * 1.2 = 0.36.
  const auto concentration = [](const itk::Index<3>& i, unsigned int t) {
    return t < 5 ? 0.0 : 0.1 * (t - 4) * (1 + 0.1 * i[2]);
  };
  const auto image = MakeSeries([&](const itk::Index<3>& i, unsigned int t) {
    // The division by 1000 turns the relaxivity term from 1/s into the 1/ms of r10, which must
    // match a repetition time in ms.
    return spgr(s0(i), r10(i) + r1 * concentration(i, t) / 1000.0, alpha);
  });
  auto pdw = vrex::Image::New();
  const unsigned int size[3] = { 6, 5, 4 };
  pdw->Initialize(vrex::MakePixelTypeOfPixel<double>(), 3, size);
  // The geometry is copied from the series because a PDW image on another grid is refused.
  pdw->SetGeometry(image->GetGeometry(0)->Clone());
  auto* data = static_cast<double*>(pdw->GetVolumeData(0)->GetData());
  for (unsigned int v = 0; v < 6 * 5 * 4; ++v)
  {
    // Recovers x, y and z from the buffer position: v = 47 gives (5, 2, 1), and 5 + 2 * 6 + 1 * 30
    // is 47 again.
    const itk::Index<3> i = { { v % 6, (v / 6) % 5, v / 30 } };
    data[v] = spgr(s0(i), r10(i), alphaPDW);
  }
  auto generator = vrex::ConcentrationCurveGenerator::New();
  generator->SetDynamicImage(image);
  generator->SetVariableFlipAngle(true);
  generator->SetPDWImage(pdw);
  generator->SetRepetitionTime(tr);
  generator->SetRelaxivity(r1);
  generator->SetFlipAngle(alpha);
  generator->SetFlipAnglePDW(alphaPDW);
  generator->SetBaselineStartTimeStep(0);
  generator->SetBaselineEndTimeStep(4);
  const auto converted = generator->GetConvertedImage();
  for (unsigned int t = 0; t < Steps; ++t)
  {
    const auto result = Step(converted, t);
    for (itk::ImageRegionIteratorWithIndex<Volume> it(result, result->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      EXPECT_NEAR(it.Get(), concentration(it.GetIndex(), t), 1e-6) << it.GetIndex() << " t " << t;
  }
}

TEST(ConcentrationCurveGenerator, SettingsThatCannotWorkAreRefused)
{
  const auto image = MakeSeries(Fixture);
  struct Case
  {
    const char* name;
    std::function<void(vrex::ConcentrationCurveGenerator*)> set;
    const char* text;
  };
  // Each entry breaks one thing in a generator that works in absolute mode, and its text is a
  // fragment the message must contain.
  const Case cases[] = {
    { "no mode", [](auto* g) { g->SetAbsoluteSignalEnhancement(false); }, "exactly one mode" },
    { "two modes", [](auto* g) { g->SetRelativeSignalEnhancement(true); }, "exactly one mode" },
    { "baseline outside", [](auto* g) { g->SetBaselineEndTimeStep(10); }, "outside the series" },
    { "start after end", [](auto* g) { g->SetBaselineStartTimeStep(5); }, "after the end frame" },
    { "T2 without TE",
      [](auto* g) {
        // Absolute mode has to go off first, or the complaint about two modes would come instead
        // of the one about the echo time.
        g->SetAbsoluteSignalEnhancement(false);
        g->SetT2Weighted(true);
      },
      "echo time TE" },
    { "no PDW",
      [](auto* g) {
        g->SetAbsoluteSignalEnhancement(false);
        g->SetVariableFlipAngle(true);
      },
      "PDW" },
    { "PDW on another grid",
      [](auto* g) {
        g->SetAbsoluteSignalEnhancement(false);
        g->SetVariableFlipAngle(true);
        auto pdw = vrex::Image::New();
        const unsigned int size[3] = { 3, 3, 3 };
        pdw->Initialize(vrex::MakePixelTypeOfPixel<float>(), 3, size);
        g->SetPDWImage(pdw);
      },
      "Must have the same geometry" },
    { "flip angle",
      [&image](auto* g) {
        g->SetAbsoluteSignalEnhancement(false);
        g->SetVariableFlipAngle(true);
        auto pdw = vrex::Image::New();
        pdw->Initialize(vrex::MakePixelTypeOfPixel<float>(), 3, image->GetDimensions());
        // The PDW image fits the series here, so that only the flip angle of 4.0, which is beyond
        // pi, is left to refuse.
        pdw->SetGeometry(image->GetGeometry(0)->Clone());
        g->SetPDWImage(pdw);
        g->SetFlipAngle(4.0);
        g->SetFlipAnglePDW(0.1);
      },
      "flip angles" },
    { "no image", [](auto* g) { g->SetDynamicImage(nullptr); }, "dynamic image" },
  };
  for (const auto& entry : cases)
  {
    auto generator = MakeGenerator(image);
    generator->SetAbsoluteSignalEnhancement(true);
    entry.set(generator);
    try
    {
      generator->GetConvertedImage();
      // Records the failure without leaving the loop, so the remaining settings are still tried.
      ADD_FAILURE() << entry.name << ": no exception";
    }
    catch (const vrex::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find(entry.text), std::string::npos) << entry.name << ": " << e.what();
    }
  }
}

TEST(AterialInputFunctionGenerator, MaskMeanOverPlasmaFraction)
{
  const auto image = MakeSeries(Fixture);
  auto mask = vrex::Image::New();
  const unsigned int size[3] = { 6, 5, 4 };
  mask->Initialize(vrex::MakePixelTypeOfPixel<unsigned char>(), 3, size);
  mask->SetGeometry(image->GetGeometry(0)->Clone());
  auto* data = static_cast<unsigned char*>(mask->GetVolumeData(0)->GetData());
  // Marks every seventh voxel, 0 to 119, which makes 18 voxels spread over all kinds of signal in
  // the fixture.
  for (unsigned int v = 0; v < 120; ++v)
    data[v] = v % 7 == 0 ? 1 : 0;
  auto generator = vrex::AterialInputFunctionGenerator::New();
  EXPECT_EQ(generator->GetHCL(), 0.45);
  EXPECT_EQ(vrex::AterialInputFunctionGenerator::DEFAULT_HEMATOCRIT_LEVEL, 0.45);
  generator->SetDynamicImage(image);
  generator->SetMask(mask);
  const auto aif = generator->GetAterialInputFunction();
  const auto grid = generator->GetAterialInputFunctionTimeGrid();
  ASSERT_EQ(aif.GetSize(), Steps);
  ASSERT_EQ(grid.GetSize(), Steps);
  EXPECT_DOUBLE_EQ(grid[3], 6.0);
  using Labels = itk::Image<unsigned char, 3>;
  Labels::Pointer labels;
  vrex::CastToItkImage(mask.GetPointer(), labels);
  for (unsigned int t = 0; t < Steps; ++t)
  {
    auto statistics = itk::LabelStatisticsImageFilter<Volume, Labels>::New();
    statistics->SetInput(Step(image, t));
    statistics->SetLabelInput(labels);
    statistics->Update();
    // The whole blood mean is divided by the plasma fraction: a mean of 110 becomes 110 / 0.55 =
    // 200.
    EXPECT_NEAR(aif[t], statistics->GetMean(1) / (1 - 0.45), 1e-12 * std::abs(aif[t])) << t;
  }
  // A level of 1.0 would make the divisor 0, and a negative one is no fraction.
  for (const double bad : { -0.1, 1.0 })
  {
    generator->SetHCL(bad);
    EXPECT_THROW(generator->GetAterialInputFunction(), vrex::Exception);
  }
  // Restores a valid level, so that the exceptions below can only come from the mask.
  generator->SetHCL(0.4);
  data[0] = 0;
  for (unsigned int v = 0; v < 120; ++v)
    data[v] = 0;
  EXPECT_THROW(generator->GetAterialInputFunction(), vrex::Exception);
  generator->SetMask(nullptr);
  EXPECT_THROW(generator->GetAterialInputFunction(), vrex::Exception);
}
} // namespace
