// With one thread, the demons library computes exactly the field of a plain ITK multi-resolution
// demons pipeline with the same settings: histogram matching (1024 levels, 7 match points,
// threshold at mean), four pyramid levels of ten iterations each and the per-level threshold, step
// length and gradient type, the first level included.

#include "crgDeformableTestSupport.h"

#include "crgImageRegistrationAlgorithmInterface.h"
#include "crgRegistrationAlgorithmInterface.h"

#include <itkCommand.h>
#include <itkFastSymmetricForcesDemonsRegistrationFilter.h>
#include <itkHistogramMatchingImageFilter.h>
#include <itkImageRegionConstIterator.h>
#include <itkMultiResolutionPDEDeformableRegistration.h>
#include <itkMultiResolutionPyramidImageFilter.h>
#include <itkMultiThreaderBase.h>

#include <gtest/gtest.h>

using namespace crg::testing;

namespace
{
  using DemonsFilterType = itk::FastSymmetricForcesDemonsRegistrationFilter<ImageType, ImageType, FieldType>;
  using DriverType = itk::MultiResolutionPDEDeformableRegistration<ImageType, ImageType, FieldType, float>;
  using PyramidType = itk::MultiResolutionPyramidImageFilter<ImageType, ImageType>;

  constexpr double IntensityDifferenceThresholds[4] = {0.01, 0.01, 0.001, 0.001};
  constexpr double MaximumUpdateStepLengths[4] = {10.0, 3.0, 1.0, 0.5};

  FieldType::Pointer runPlainITKDemons(const ImageType* moving, const ImageType* target)
  {
    auto matching = itk::HistogramMatchingImageFilter<ImageType, ImageType, float>::New();
    matching->SetSourceImage(moving);
    matching->SetReferenceImage(target);
    matching->SetNumberOfHistogramLevels(1024);
    matching->SetNumberOfMatchPoints(7);
    matching->SetThresholdAtMeanIntensity(true);
    matching->Update();

    auto demons = DemonsFilterType::New();
    auto driver = DriverType::New();
    driver->SetRegistrationFilter(demons);
    driver->SetMovingImagePyramid(PyramidType::New());
    driver->SetFixedImagePyramid(PyramidType::New());
    driver->SetNumberOfLevels(4);
    DriverType::NumberOfIterationsType iterations(4);
    iterations.Fill(10);
    driver->SetNumberOfIterations(iterations);
    driver->SetFixedImage(target);
    driver->SetMovingImage(matching->GetOutput());

    auto applyLevel = [demons](unsigned int level) {
      if (level < 4)
      {
        demons->SetIntensityDifferenceThreshold(IntensityDifferenceThresholds[level]);
        demons->SetMaximumUpdateStepLength(MaximumUpdateStepLengths[level]);
        demons->SetUseGradientType(DemonsFilterType::GradientType::Symmetric);
      }
    };
    applyLevel(0);
    auto levelCommand = FunctionCommand::New();
    // The driver owns the command: the callback holds the driver without a
    // reference, else neither would ever be freed.
    DriverType* observed = driver.GetPointer();
    levelCommand->setCallback([observed, applyLevel](const itk::Object*, const itk::EventObject&) {
      // The driver has advanced its level counter when it reports the finished level.
      applyLevel(observed->GetCurrentLevel());
    });
    driver->AddObserver(itk::MultiResolutionIterationEvent(), levelCommand);
    driver->Update();
    FieldType::Pointer field = driver->GetOutput();
    field->DisconnectPipeline();
    return field;
  }
} // namespace

TEST(DemonsPlainITKEquivalence, SingleThreadedFieldEqualsPlainPipelineVoxelForVoxel)
{
  if (!headImageAvailable())
  {
    GTEST_SKIP() << "MR head image not installed";
  }
  // Every filter created from here on runs in one thread, so summation orders are fixed.
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);

  const DeformablePair pair = makeHeadPair(loadHeadImage(4.0), 2.0);

  LoadedAlgorithm loaded = loadAlgorithm("FastSymmetricForcesDemons_MultiRes_default");
  auto& images = loaded.facet<crg::algorithm::facet::ImageRegistrationAlgorithmInterface<ImageType, ImageType>>();
  images.setMovingImage(pair.moving);
  images.setTargetImage(pair.target);
  const RegistrationType::Pointer registration =
    loaded.facet<crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>>().getRegistration();
  ASSERT_TRUE(registration.IsNotNull());
  const FieldType* algorithmField = inverseKernelField(registration);

  const FieldType::Pointer plainField = runPlainITKDemons(pair.moving, pair.target);

  ASSERT_EQ(algorithmField->GetLargestPossibleRegion(), plainField->GetLargestPossibleRegion());
  EXPECT_EQ(algorithmField->GetOrigin(), plainField->GetOrigin());
  EXPECT_EQ(algorithmField->GetSpacing(), plainField->GetSpacing());
  EXPECT_EQ(algorithmField->GetDirection(), plainField->GetDirection());

  std::size_t differing = 0;
  std::size_t moved = 0;
  itk::ImageRegionConstIterator<FieldType> itAlgorithm(algorithmField, algorithmField->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<FieldType> itPlain(plainField, algorithmField->GetLargestPossibleRegion());
  for (; !itAlgorithm.IsAtEnd(); ++itAlgorithm, ++itPlain)
  {
    if (itAlgorithm.Get() != itPlain.Get())
    {
      ++differing;
    }
    if (itPlain.Get().GetNorm() > 0.1)
    {
      ++moved;
    }
  }
  EXPECT_EQ(differing, 0u);
  // Not a trivially equal pair of empty fields.
  EXPECT_GT(moved, 1000u);
}
