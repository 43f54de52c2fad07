// Both deformable libraries, loaded through the deployment, register a real MR head onto a copy
// warped by a known smooth field.

#include "crgDeformableTestSupport.h"

#include "crgImageRegistrationAlgorithmInterface.h"
#include "crgInvertingRegistrationKernel.h"
#include "crgMultiResRegistrationAlgorithmInterface.h"
#include "crgRegistrationAlgorithmInterface.h"

#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace crg::testing;

namespace
{
  struct HeadCase
  {
    std::string library;
    bool matchHistograms;
    /** Bounds on the field error inside the head, in voxels. */
    double maximumMeanError;
    double maximumPercentile95Error;
    /** Smallest factor by which the mean squared difference must fall. */
    double minimumImprovement;
    /** Bounds on the distance, in voxels, of a point mapped to the moving space and back. */
    double maximumMeanRoundTrip;
    double maximumPercentile95RoundTrip;
  };

  void PrintTo(const HeadCase& value, std::ostream* os)
  {
    *os << value.library << (value.matchHistograms ? " with histogram matching" : " without histogram matching");
  }

  class DeformableMRHeadRegistrationTest : public ::testing::TestWithParam<HeadCase>
  {
  };

  /** Level events end in "New Level #1".."#n"; iteration numbers start at 1 in every level. */
  void expectLevelProtocol(const std::vector<EventRecorder::Entry>& entries, unsigned int levels,
                           unsigned int maximumIterationsPerLevel)
  {
    unsigned int level = 0;
    unsigned int expectedIteration = 1;
    for (const auto& entry : entries)
    {
      if (entry.name == "AlgorithmIterationEvent")
      {
        EXPECT_TRUE(startsWith(entry.comment, "Iteration #" + std::to_string(expectedIteration) + "; metric value: "))
          << entry.comment;
        EXPECT_NE(entry.comment.find("; RMS error change: "), std::string::npos) << entry.comment;
        EXPECT_LE(expectedIteration, maximumIterationsPerLevel);
        ++expectedIteration;
      }
      else if (entry.name == "AlgorithmResolutionLevelEvent")
      {
        ++level;
        EXPECT_GT(expectedIteration, 1u) << "level " << level << " ran no iteration";
        EXPECT_TRUE(startsWith(entry.comment, "Resolution level finished: final level metric value: "))
          << entry.comment;
        EXPECT_TRUE(endsWith(entry.comment, "\nNew Level #" + std::to_string(level))) << entry.comment;
        expectedIteration = 1;
      }
    }
    EXPECT_EQ(level, levels);
  }

  double percentile95(std::vector<double> values)
  {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(std::ceil(0.95 * values.size())) - 1];
  }
} // namespace

TEST_P(DeformableMRHeadRegistrationTest, RecoversKnownFieldWithLazilyInvertedDirectKernel)
{
  if (!headImageAvailable())
  {
    GTEST_SKIP() << "MR head image not installed";
  }
  const HeadCase& headCase = GetParam();
  // 4 mm voxels; the known field moves the head by up to 2 voxels (8 mm).
  const ImageType::Pointer head = loadHeadImage(4.0);
  const double voxel = head->GetSpacing()[0];
  const DeformablePair pair = makeHeadPair(head, 2.0);

  LoadedAlgorithm loaded = loadAlgorithm(headCase.library);
  auto& images = loaded.facet<crg::algorithm::facet::ImageRegistrationAlgorithmInterface<ImageType, ImageType>>();
  images.setMovingImage(pair.moving);
  images.setTargetImage(pair.target);
  auto& properties = loaded.facet<crg::algorithm::facet::MetaPropertyAlgorithmInterface>();
  ASSERT_TRUE(setPropertyValue(properties, "MatchHistograms", headCase.matchHistograms));

  EventRecorder recorder;
  recorder.attach(loaded.algorithm);

  auto& registrationFacet = loaded.facet<crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>>();
  const RegistrationType::Pointer registration = registrationFacet.getRegistration();
  ASSERT_TRUE(registration.IsNotNull());
  EXPECT_EQ(registration->getTags().at("AlgorithmUID"), loaded.handle->getAlgorithmUID()->toStr());

  expectLevelProtocol(recorder.entries(), 4, 10);
  EXPECT_EQ(loaded.facet<crg::algorithm::facet::MultiResRegistrationAlgorithmInterface>().getCurrentLevel(), 4u);

  // The recovered field (target to moving) against the known one, inside the head. With histogram
  // matching the moving intensities shift by a few percent against the interpolated target, which
  // bounds how far the difference can fall.
  const FieldType* recovered = inverseKernelField(registration);
  ASSERT_EQ(recovered->GetLargestPossibleRegion(), pair.target->GetLargestPossibleRegion());
  const FieldErrorStatistics error = fieldError(recovered, pair.knownField, pair.target, 25.0f);
  ASSERT_GT(error.voxelCount, 1000u);

  const double before = meanSquaredDifference(pair.target, pair.moving);
  const double after = meanSquaredDifference(pair.target, warpImage(pair.moving, recovered));

  // The direct kernel is the field inverted on first use; mapping there and back returns.
  using InvertingKernelType = crg::core::InvertingRegistrationKernel<3, 3>;
  const auto* directKernel = dynamic_cast<const InvertingKernelType*>(registration->getDirectMapping());
  ASSERT_NE(directKernel, nullptr);
  EXPECT_FALSE(directKernel->transformExists());

  std::vector<double> roundTrips;
  itk::ImageRegionConstIteratorWithIndex<ImageType> it(pair.target, pair.target->GetLargestPossibleRegion());
  for (unsigned int n = 0; !it.IsAtEnd(); ++it, ++n)
  {
    if (n % 97 != 0 || it.Get() <= 25.0f)
    {
      continue;
    }
    RegistrationType::TargetPointType targetPoint;
    pair.target->TransformIndexToPhysicalPoint(it.GetIndex(), targetPoint);
    RegistrationType::MovingPointType movingPoint;
    ASSERT_TRUE(registration->mapPointInverse(targetPoint, movingPoint));
    RegistrationType::TargetPointType backPoint;
    ASSERT_TRUE(registration->mapPoint(movingPoint, backPoint));
    roundTrips.push_back(backPoint.EuclideanDistanceTo(targetPoint) / voxel);
  }
  EXPECT_TRUE(directKernel->transformExists());
  ASSERT_GT(roundTrips.size(), 100u);
  double roundTripSum = 0.0;
  for (double distance : roundTrips)
  {
    roundTripSum += distance;
  }
  const double roundTripMean = roundTripSum / roundTrips.size();
  const double roundTripPercentile95 = percentile95(roundTrips);

  std::cout << headCase.library << (headCase.matchHistograms ? " (histogram matching)" : " (no histogram matching)")
            << ": field error inside the head (voxels) mean " << error.mean << ", 95th percentile "
            << error.percentile95 << " over " << error.voxelCount << " voxels; mean squared difference " << before
            << " -> " << after << "; round trip (voxels) mean " << roundTripMean << ", 95th percentile "
            << roundTripPercentile95 << std::endl;
  RecordProperty("FieldErrorMeanVoxels", std::to_string(error.mean));
  RecordProperty("FieldErrorPercentile95Voxels", std::to_string(error.percentile95));
  RecordProperty("MeanSquaredDifferenceBefore", std::to_string(before));
  RecordProperty("MeanSquaredDifferenceAfter", std::to_string(after));

  EXPECT_LT(error.mean, headCase.maximumMeanError);
  EXPECT_LT(error.percentile95, headCase.maximumPercentile95Error);
  EXPECT_GT(before / after, headCase.minimumImprovement);
  EXPECT_LT(roundTripMean, headCase.maximumMeanRoundTrip);
  EXPECT_LT(roundTripPercentile95, headCase.maximumPercentile95RoundTrip);
}

// Level-set motion does not smooth its field (the filter's own default), so its field is rougher
// and recovers less of the motion along edges than demons.
INSTANTIATE_TEST_SUITE_P(
  Libraries, DeformableMRHeadRegistrationTest,
  ::testing::Values(HeadCase{"FastSymmetricForcesDemons_MultiRes_default", true, 0.6, 1.2, 2.0, 0.1, 0.3},
                    HeadCase{"FastSymmetricForcesDemons_MultiRes_default", false, 0.3, 0.7, 50.0, 0.05, 0.1},
                    HeadCase{"LevelSetMotion_MultiRes_default", true, 1.2, 2.8, 10.0, 0.4, 1.3},
                    HeadCase{"LevelSetMotion_MultiRes_default", false, 1.0, 2.4, 20.0, 0.35, 1.1}),
  [](const ::testing::TestParamInfo<HeadCase>& info) {
    return info.param.library.substr(0, info.param.library.find('_')) +
           (info.param.matchHistograms ? "MatchingHistograms" : "SameContrast");
  });
