// Both deformable libraries, loaded through the deployment, register a real MR head onto a copy
// warped by a known smooth field.

#include "crgDeformableTestSupport.h"

#include "crgImageRegistrationAlgorithmInterface.h"
#include "crgInvertingRegistrationKernel.h"
#include "crgMultiResRegistrationAlgorithmInterface.h"
#include "crgRegistrationAlgorithmInterface.h"

#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <iostream>
#include <itkHistogramMatchingImageFilter.h>
#include <itkImageRegionConstIterator.h>

using namespace crg::testing;

namespace
{
  struct HeadCase
  {
    std::string library;
    /** Bounds on the field error inside the head, in voxels. */
    double maximumMeanError;
    double maximumPercentile95Error;
    /** Smallest factor by which the mean squared difference must fall. */
    double minimumImprovement;
  };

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
        ++expectedIteration;
        EXPECT_LE(expectedIteration - 1, maximumIterationsPerLevel);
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
} // namespace

TEST_P(DeformableMRHeadRegistrationTest, RecoversKnownFieldWithLazilyInvertedDirectKernel)
{
  if (!headImageAvailable())
  {
    GTEST_SKIP() << "MR head image not installed";
  }
  const HeadCase& headCase = GetParam();
  const ImageType::Pointer head = loadHeadImage(4.0);
  const double amplitude = getenv("AMP") ? atof(getenv("AMP")) : 1.5;
  const DeformablePair pair = makeHeadPair(head, amplitude);

  {
    auto m = itk::HistogramMatchingImageFilter<ImageType, ImageType, float>::New();
    m->SetSourceImage(pair.moving); m->SetReferenceImage(pair.target); m->SetNumberOfHistogramLevels(1024); m->SetNumberOfMatchPoints(7); m->SetThresholdAtMeanIntensity(true); m->Update();
    std::cout << "matched vs moving MSD " << meanSquaredDifference(m->GetOutput(), pair.moving) << std::endl;
    itk::ImageRegionConstIterator<ImageType> a(m->GetOutput(), m->GetOutput()->GetLargestPossibleRegion()), b(pair.moving, m->GetOutput()->GetLargestPossibleRegion());
    for (int i=0; !a.IsAtEnd(); ++a, ++b, ++i) if (i % 5000 == 0) std::cout << b.Get() << "->" << a.Get() << " ";
    std::cout << std::endl;
  }
  LoadedAlgorithm loaded = loadAlgorithm(headCase.library);
  auto& images = loaded.facet<crg::algorithm::facet::ImageRegistrationAlgorithmInterface<ImageType, ImageType>>();
  images.setMovingImage(pair.moving);
  images.setTargetImage(pair.target);

  EventRecorder recorder;
  recorder.attach(loaded.algorithm);
  auto& props = loaded.facet<crg::algorithm::facet::MetaPropertyAlgorithmInterface>();
  if (getenv("ITER")) setPropertyValue<unsigned long>(props, "NumberOfIterations", atol(getenv("ITER")));
  if (getenv("LSDEF")) { setPropertyValue<double>(props, "Alpha.1", 0.1); setPropertyValue<double>(props, "IntensityDifferenceThreshold.1", 0.001); setPropertyValue<double>(props, "GradientMagnitudeThreshold.1", 1e-9);}
  if (getenv("SMOOTH")) setPropertyValue<double>(props, "DisplacementFieldStandardDeviations", atof(getenv("SMOOTH")));
  if (getenv("NOHIST")) setPropertyValue<bool>(props, "MatchHistograms", false);
  if (getenv("MUSL")) for (int l=1;l<=4;++l) setPropertyValue<double>(props, "MaximumUpdateStepLength."+std::to_string(l), atof(getenv("MUSL")));

  auto& registrationFacet = loaded.facet<crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>>();
  const RegistrationType::Pointer registration = registrationFacet.getRegistration();
  ASSERT_TRUE(registration.IsNotNull());
  EXPECT_EQ(registration->getTags().at("AlgorithmUID"), loaded.handle->getAlgorithmUID()->toStr());

  expectLevelProtocol(recorder.entries(), 4, 10);
  EXPECT_EQ(loaded.facet<crg::algorithm::facet::MultiResRegistrationAlgorithmInterface>().getCurrentLevel(), 4u);

  // The recovered field (target to moving) against the known one, inside the head.
  const FieldType* recovered = inverseKernelField(registration);
  ASSERT_EQ(recovered->GetLargestPossibleRegion(), pair.target->GetLargestPossibleRegion());
  const FieldErrorStatistics error = fieldError(recovered, pair.knownField, pair.target, 25.0f);
  ASSERT_GT(error.voxelCount, 1000u);

  const double before = meanSquaredDifference(pair.target, pair.moving);
  const double after = meanSquaredDifference(pair.target, warpImage(pair.moving, recovered));
  std::cout << headCase.library << ": field error inside the head (voxels) mean " << error.mean << ", 95th percentile "
            << error.percentile95 << " over " << error.voxelCount << " voxels; mean squared difference " << before
            << " -> " << after << std::endl;
  RecordProperty("FieldErrorMeanVoxels", std::to_string(error.mean));
  RecordProperty("FieldErrorPercentile95Voxels", std::to_string(error.percentile95));
  RecordProperty("MeanSquaredDifferenceBefore", std::to_string(before));
  RecordProperty("MeanSquaredDifferenceAfter", std::to_string(after));

  EXPECT_LT(error.mean, headCase.maximumMeanError);
  EXPECT_LT(error.percentile95, headCase.maximumPercentile95Error);
  EXPECT_GT(before / after, headCase.minimumImprovement);

  // The direct kernel is the field inverted on first use; mapping there and back returns.
  using InvertingKernelType = crg::core::InvertingRegistrationKernel<3, 3>;
  const auto* directKernel = dynamic_cast<const InvertingKernelType*>(registration->getDirectMapping());
  ASSERT_NE(directKernel, nullptr);
  EXPECT_FALSE(directKernel->transformExists());

  double largestRoundTripError = 0.0;
  std::vector<double> roundTrip;
  unsigned int mappedPoints = 0;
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
    if (registration->mapPoint(movingPoint, backPoint))
    {
      largestRoundTripError = std::max(largestRoundTripError, backPoint.EuclideanDistanceTo(targetPoint));
      roundTrip.push_back(backPoint.EuclideanDistanceTo(targetPoint) / head->GetSpacing()[0]);
      ++mappedPoints;
    }
  }
  EXPECT_TRUE(directKernel->transformExists());
  EXPECT_GT(mappedPoints, 100u);
  std::cout << headCase.library << ": largest round-trip error " << largestRoundTripError / head->GetSpacing()[0]
            << " voxels over " << mappedPoints << " points" << std::endl;
  std::sort(roundTrip.begin(), roundTrip.end());
  double s = 0; for (double v : roundTrip) s += v;
  std::cout << "round trip mean " << s / roundTrip.size() << " p95 " << roundTrip[roundTrip.size() * 95 / 100] << std::endl;
  EXPECT_LT(largestRoundTripError, 0.5 * head->GetSpacing()[0]);
}

INSTANTIATE_TEST_SUITE_P(Libraries, DeformableMRHeadRegistrationTest,
                         ::testing::Values(HeadCase{"FastSymmetricForcesDemons_MultiRes_default", 0.5, 1.2, 4.0},
                                           HeadCase{"LevelSetMotion_MultiRes_default", 0.5, 1.2, 4.0}),
                         [](const ::testing::TestParamInfo<HeadCase>& info) {
                           return info.param.library.substr(0, info.param.library.find('_'));
                         });
