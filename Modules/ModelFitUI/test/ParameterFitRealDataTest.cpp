// A region fit of real data through the parameter fit job: a series of the downsampled Colin27 head
// (mricron-data) with a known linear trend per voxel, fitted over one label of the AAL atlas and
// stored below its input, against the closed-form least squares of the label's mean curve as ITK's
// label statistics give it per time step.

#include "ParameterFitBackgroundJob.h"
#include "vrexFitJobRecorder.h"
#include "vrexHeadSeries.h"
#include "vrexModelFitImageHelpers.h"
#include "vrexModelFitTestHelpers.h"

#include <vrexExtractTimeGrid.h>
#include <vrexImageCast.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexMaskedDynamicImageStatisticsGenerator.h>
#include <vrexModelFitConstants.h>
#include <vrexROIBasedParameterFitImageGenerator.h>
#include <vrexStandaloneDataStorage.h>

#include <itkBinaryThresholdImageFilter.h>
#include <itkExtractImageFilter.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkLabelStatisticsImageFilter.h>

#include <gtest/gtest.h>

namespace
{
  using namespace vrex::testing;
  constexpr unsigned int Steps = 12;
  constexpr LabelImageType::PixelType Label = 2;
} // namespace

TEST(ParameterFitBackgroundJobRealData, RegionFitOfAnAtlasLabelEqualsTheLeastSquaresOfItsMeanCurve)
{
  if (!HeadDataInstalled())
  {
    GTEST_SKIP() << "mricron-data is not installed";
  }
  const QtWarningsFail warningsFail;
  HeadSeriesOptions options;
  options.shrinkFactor = 6;
  // MakeSeries writes equal time steps.
  options.stepsMs = { 2000.0 };
  const HeadSeries head = MakeHeadSeries(Steps, options);
  // The series goes onto the grid MakeSeries writes, and the atlas with it.
  auto atlas = head.atlas;
  auto offset = head.offset;
  auto trend = head.slope;
  VolumeType::PointType origin;
  origin[0] = -10, origin[1] = 5, origin[2] = 2;
  VolumeType::SpacingType spacing;
  spacing[0] = 1.5, spacing[1] = 2.0, spacing[2] = 2.5;
  offset->SetOrigin(origin);
  offset->SetSpacing(spacing);
  offset->SetDirection(VolumeType::DirectionType::GetIdentity());
  atlas->CopyInformation(offset);
  trend->CopyInformation(offset);
  std::vector<double> seconds;
  for (unsigned int k = 0; k < Steps; ++k)
  {
    seconds.push_back(head.boundsMs[k] / 1000.0);
  }
  const auto series = MakeSeries(
    offset->GetLargestPossibleRegion().GetSize(), seconds,
    [&](const itk::Index<3>& i, double t) { return offset->GetPixel(i) + trend->GetPixel(i) * t; }, "head.nrrd");
  auto threshold = itk::BinaryThresholdImageFilter<LabelImageType, itk::Image<unsigned char, 3>>::New();
  threshold->SetInput(atlas);
  threshold->SetLowerThreshold(Label);
  threshold->SetUpperThreshold(Label);
  threshold->Update();
  const vrex::Image::Pointer mask = vrex::ImportItkImage(threshold->GetOutput());

  // The fit as a view builds it: the region's mean curve, the region generator, the fit record.
  auto statistics = vrex::MaskedDynamicImageStatisticsGenerator::New();
  statistics->SetDynamicImage(series);
  statistics->SetMask(mask);
  statistics->Generate();
  auto parameterizer = vrex::LinearModelParameterizer::New();
  auto generator = vrex::ROIBasedParameterFitImageGenerator::New();
  generator->SetModelParameterizer(parameterizer);
  generator->SetMask(mask);
  generator->SetFitFunctor(vrex::LevenbergMarquardtModelFitFunctor::New());
  generator->SetSignal(statistics->GetMean());
  const auto timeGrid = vrex::ExtractTimeGrid(series);
  ASSERT_EQ(timeGrid.GetSize(), Steps);
  EXPECT_DOUBLE_EQ(timeGrid[Steps - 1], seconds.back());
  generator->SetTimeGrid(timeGrid);
  auto info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
    parameterizer, series, vrex::ModelFitConstants::FIT_TYPE_VALUE_ROIBASED(), "linear_roi", "aal-label");
  const auto mean = statistics->GetMean();
  info->inputData.SetTableValue("ROI", std::vector<double>(mean.begin(), mean.end()));

  auto storage = vrex::StandaloneDataStorage::New();
  auto input = vrex::DataNode::New();
  input->SetData(series);
  storage->Add(input);
  auto* job = new ParameterFitBackgroundJob(generator, info, input);
  FitJobRecorder recorder;
  recorder.onResult = [&storage](const vrex::modelFit::ModelFitResultNodeVectorType& nodes, vrex::DataNode* parent) {
    vrex::modelFit::StoreResultsInDataStorage(storage, nodes, parent);
  };
  ASSERT_TRUE(recorder.Attach(job));
  ASSERT_TRUE(RunOnPool(job, recorder));
  ASSERT_EQ(recorder.Texts("Error"), std::vector<QString>{});

  // The closed form of ITK's mean of the label, per time step of the written series.
  auto reader = itk::ImageFileReader<Series>::New();
  reader->SetFileName("head.nrrd");
  reader->Update();
  itk::Array<double> labelMean(Steps);
  itk::Array<double> grid(Steps);
  const auto perStep = LabelStatisticsPerStep(reader->GetOutput(), atlas, Label);
  for (unsigned int t = 0; t < Steps; ++t)
  {
    ASSERT_GT(perStep[t].count, 20u);
    labelMean[t] = perStep[t].mean;
    grid[t] = seconds[t];
  }
  const auto [expectedSlope, expectedOffset] = LinearLeastSquares(grid, labelMean);

  // The stored results, found below the input, fill exactly the label's voxels.
  const auto rebuilt = vrex::modelFit::CreateFitInfoFromNode(info->uid, storage);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->fitType, vrex::ModelFitConstants::FIT_TYPE_VALUE_ROIBASED());
  EXPECT_EQ(storage->GetDerivations(input)->size(), recorder.results.at(0).nodes.size());
  const auto slope = ToItk(rebuilt->GetParameter("slope", vrex::modelFit::Parameter::Type::Parameter)->image);
  const auto fittedOffset = ToItk(rebuilt->GetParameter("offset", vrex::modelFit::Parameter::Type::Parameter)->image);
  unsigned int inside = 0;
  for (itk::ImageRegionConstIteratorWithIndex<Volume> it(slope, slope->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto index = it.GetIndex();
    if (atlas->GetPixel(index) == Label)
    {
      ++inside;
      EXPECT_NEAR(it.Get(), expectedSlope, 1e-6) << index;
      EXPECT_NEAR(fittedOffset->GetPixel(index), expectedOffset, 1e-6) << index;
    }
    else
    {
      EXPECT_EQ(it.Get(), 0.0) << index;
      EXPECT_EQ(fittedOffset->GetPixel(index), 0.0) << index;
    }
  }
  EXPECT_GT(inside, 20u);
}
