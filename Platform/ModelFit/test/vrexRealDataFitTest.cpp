// Fits on a real MR head (Colin27 of Debian's mricron-data, downsampled)
// with a known linear trend per voxel, and a region fit over a label of the
// AAL atlas on the same grid, against closed forms and ITK's statistics.
#include <vrexExtractTimeGrid.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexMaskedDynamicImageStatisticsGenerator.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexROIBasedParameterFitImageGenerator.h>

#include "vrexHeadSeries.h"
#include "vrexModelFitImageHelpers.h"
#include "vrexModelFitTestHelpers.h"

#include <itkBinaryThresholdImageFilter.h>
#include <itkExtractImageFilter.h>
#include <itkLabelStatisticsImageFilter.h>

#include <gtest/gtest.h>

namespace
{
using namespace vrex::testing;
using Head = VolumeType;
using Labels = LabelImageType;
// The series has ten samples two seconds apart. MakeHeadSeries takes the step in milliseconds,
// while the series itself is written in seconds.
constexpr unsigned int Steps = 10;
constexpr double StepSeconds = 2.0;
constexpr Labels::PixelType Label = 1;

// Builds the input of both tests: a series that is exactly linear in time at each voxel, and a
// mask of one atlas label on the same grid. Because offset and slope are known per voxel, a fit
// can be compared with a closed form instead of stored results.
class RealDataFit : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the null members are
    // never used.
    if (!HeadDataInstalled())
      GTEST_SKIP() << "mricron-data is not installed";
    HeadSeriesOptions options;
    options.shrinkFactor = 6;
    options.stepsMs = { StepSeconds * 1000.0 };
    const HeadSeries headSeries = MakeHeadSeries(Steps, options);
    head = headSeries.offset;
    trend = headSeries.slope;
    labels = headSeries.atlas;
    // The grid MakeSeries writes the series on.
    Head::PointType origin;
    // Origin and spacing are set by hand on the head and then copied to atlas and trend, so that
    // all of them describe the grid of the written series. Pixel values stay at their indices.
    origin[0] = -10, origin[1] = 5, origin[2] = 2;
    Head::SpacingType spacing;
    spacing[0] = 1.5, spacing[1] = 2.0, spacing[2] = 2.5;
    head->SetOrigin(origin);
    head->SetSpacing(spacing);
    head->SetDirection(Head::DirectionType::GetIdentity());
    labels->CopyInformation(head);
    trend->CopyInformation(head);
    const auto size = head->GetLargestPossibleRegion().GetSize();
    std::vector<double> seconds;
    for (const double boundMs : headSeries.boundsMs)
      seconds.push_back(boundMs / 1000.0);
    // The last bound only closes the final step and starts none, so it is dropped to leave one
    // start time per step.
    seconds.pop_back();
    const Head* h = head;
    const Head* m = trend;
    // Each sample is offset + slope * t with t in seconds: an offset of 100 and a slope of 2 give
    // 108 at t = 4.
    series = MakeSeries(size, seconds,
                        [h, m](const itk::Index<3>& i, double t) { return h->GetPixel(i) + m->GetPixel(i) * t; },
                        "head.nrrd");
    // The series lies on the head's grid, the mask on the series' grid.
    auto threshold = itk::BinaryThresholdImageFilter<Labels, itk::Image<unsigned char, 3>>::New();
    // Equal lower and upper thresholds select exactly one label. The filter's default inside value
    // is 255, not 1, so users of the mask test for > 0.
    threshold->SetInput(labels);
    threshold->SetLowerThreshold(Label);
    threshold->SetUpperThreshold(Label);
    threshold->Update();
    mask = vrex::ImportItkImage(threshold->GetOutput());
  }

  Head::Pointer head;
  Head::Pointer trend; // the slope of each voxel
  Labels::Pointer labels;
  vrex::Image::Pointer series;
  vrex::Image::Pointer mask;
};

// Fits each voxel once with one thread and once with four, and checks both runs against least
// squares on the same samples.
TEST_F(RealDataFit, SlopeAndOffsetEqualTheClosedFormWithAnyThreadCount)
{
  const auto grid = vrex::ExtractTimeGrid(series);
  std::vector<std::vector<double>> slopes;
  for (const unsigned int threads : { 1u, 4u })
  {
    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(vrex::LinearModelParameterizer::New());
    generator->SetDynamicImage(series);
    generator->SetFitFunctor(vrex::LevenbergMarquardtModelFitFunctor::New());
    generator->SetNumberOfThreads(threads);
    generator->Generate();
    const auto slope = ToItk(generator->GetParameterImages().at("slope"));
    const auto offset = ToItk(generator->GetParameterImages().at("offset"));
    unsigned int checked = 0;
    for (itk::ImageRegionIteratorWithIndex<Head> it(head, head->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      itk::Array<double> y(Steps);
      // The sample is rounded to float before the closed form sees it, so the expected values
      // include that rounding.
      for (unsigned int t = 0; t < Steps; ++t)
        y[t] = static_cast<float>(it.Get() + trend->GetPixel(it.GetIndex()) * grid[t]);
      const auto [expectedSlope, expectedOffset] = LinearLeastSquares(grid, y);
      // The 1 + keeps the tolerance usable where the expected value is near 0; at 1000 it allows
      // about 0.001.
      ASSERT_NEAR(slope->GetPixel(it.GetIndex()), expectedSlope, 1e-6 * (1 + std::abs(expectedSlope)));
      ASSERT_NEAR(offset->GetPixel(it.GetIndex()), expectedOffset, 1e-6 * (1 + std::abs(expectedOffset)));
      ++checked;
    }
    // Guards against a loop that passes because it visited almost nothing.
    EXPECT_GT(checked, 10000u);
    slopes.emplace_back(slope->GetBufferPointer(), slope->GetBufferPointer() + checked);
  }
  // Compared exactly, without tolerance: splitting the work over threads must not change a single
  // value.
  EXPECT_EQ(slopes[0], slopes[1]);
}

// Checks the masked mean curve against ITK's label statistics first, then uses that curve as the
// signal of a single fit whose result must fill the whole region.
TEST_F(RealDataFit, RegionMeanAndRegionFitOfAnAtlasLabel)
{
  auto statistics = vrex::MaskedDynamicImageStatisticsGenerator::New();
  statistics->SetDynamicImage(series);
  statistics->SetMask(mask);
  statistics->Generate();
  const auto mean = statistics->GetMean();
  // An assertion rather than an expectation, because the loop below indexes the mean by step.
  ASSERT_EQ(mean.GetSize(), Steps);

  // ITK's label statistics of each time step.
  auto reader = itk::ImageFileReader<Series>::New();
  reader->SetFileName("head.nrrd");
  reader->Update();
  const auto perStep = LabelStatisticsPerStep(reader->GetOutput(), labels, Label);
  for (unsigned int t = 0; t < Steps; ++t)
  {
    ASSERT_GT(perStep[t].count, 20u);
    EXPECT_NEAR(mean[t], perStep[t].mean, 1e-9 * std::abs(perStep[t].mean)) << t;
  }

  auto generator = vrex::ROIBasedParameterFitImageGenerator::New();
  generator->SetModelParameterizer(vrex::LinearModelParameterizer::New());
  generator->SetMask(mask);
  generator->SetFitFunctor(vrex::LevenbergMarquardtModelFitFunctor::New());
  generator->SetSignal(mean);
  const auto grid = vrex::ExtractTimeGrid(series);
  generator->SetTimeGrid(grid);
  generator->Generate();
  const auto [slope, offset] = LinearLeastSquares(grid, mean);
  const auto slopeImage = ToItk(generator->GetParameterImages().at("slope"));
  const auto offsetImage = ToItk(generator->GetParameterImages().at("offset"));
  const auto maskImage = ToItk(mask);
  // Counts the masked voxels, so that an empty mask cannot let the comparison pass unnoticed.
  unsigned int inside = 0;
  for (itk::ImageRegionIteratorWithIndex<Volume> it(slopeImage, slopeImage->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    if (maskImage->GetPixel(it.GetIndex()) > 0)
    {
      ++inside;
      // The tolerance is purely relative: a slope of 2 may be off by 2e-9.
      EXPECT_NEAR(it.Get(), slope, 1e-9 * std::abs(slope));
      EXPECT_NEAR(offsetImage->GetPixel(it.GetIndex()), offset, 1e-9 * std::abs(offset));
    }
    else
      EXPECT_EQ(it.Get(), 0.0);
  }
  EXPECT_GT(inside, 20u);
}
} // namespace
