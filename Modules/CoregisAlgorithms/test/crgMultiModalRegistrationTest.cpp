// End-to-end registrations of a real MR head image (Colin27, downsampled) by the five algorithm
// libraries, loaded through the deployment: recovery of a known transform, the event sequence of
// levels and iterations and the settings of every level.

#include "crgAlgorithmException.h"
#include "crgITKImageToImageMetricGetterInterface.h"
#include "crgITKSVNLOptimizerGetterInterface.h"
#include "crgITKTransformGetterInterface.h"
#include "crgMultiModalTestSupport.h"
#include "crgMultiResRegistrationAlgorithmInterface.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgSampleCountHelper.h"

#include <itkAffineTransform.h>
#include <itkEuler3DTransform.h>
#include <itkIdentityTransform.h>
#include <itkRegularStepGradientDescentOptimizer.h>
#include <itkTranslationTransform.h>

#include <gtest/gtest.h>

#include <chrono>

namespace
{
  using namespace crg::testing;
  // One row of the parameterised recovery test: which library to load, how to build its input, and
  // the settings each resolution level is expected to show.
  struct RecoveryCase
  {
    std::string library;
    /** The moving image is the head resampled with this transform (target to moving is its
     * inverse). */
    TransformType::Pointer (*makeTransform)(const ImageType*);
    // When set, the target goes through remapIntensities, so equal tissue no longer has equal grey
    // values in the two images.
    bool remapTarget;
    /** Slices of the moved head given to the algorithm as moving image: first and count (0: all). */
    unsigned int firstSlice;
    unsigned int sliceCount;
    // Expected optimizer scales while level 0 iterates, one entry per transform parameter: 6 for
    // rigid, 3 for translation, 12 for affine. The test compares the whole vector, so the length
    // matters too.
    std::vector<double> levelZeroScales;
    std::vector<double> laterScales;
    // Indexed by level, so a row needs three entries.
    std::vector<double> minimumSteps;
    // Share of the moving image's voxels that the metric is expected to sample on levels 1 and 2;
    // level 0 uses all pixels.
    double sampleFraction;
  };

  void PrintTo(const RecoveryCase& c, std::ostream* os)
  {
    *os << c.library;
  }

  // Uses the midpoint between the first and last voxel centres, so 4 voxels give index 1.5. The
  // region is taken to start at index 0, because its start index is not added.
  itk::Point<double, 3> imageCentre(const ImageType* image)
  {
    itk::ContinuousIndex<double, 3> index;
    for (unsigned int d = 0; d < 3; ++d)
    {
      index[d] = (image->GetLargestPossibleRegion().GetSize(d) - 1) / 2.0;
    }
    itk::Point<double, 3> centre;
    image->TransformContinuousIndexToPhysicalPoint(index, centre);
    return centre;
  }

  // Rotating about the image centre keeps the displacement at the corners moderate. The angles are
  // in radians, so 0.09 is about 5.2 degrees; the shift is about 7.1 mm long.
  TransformType::Pointer makeRigid(const ImageType* image)
  {
    auto transform = itk::Euler3DTransform<double>::New();
    transform->SetCenter(imageCentre(image));
    transform->SetRotation(0.06, -0.05, 0.09);
    itk::Euler3DTransform<double>::OutputVectorType translation;
    translation[0] = 5.0;
    translation[1] = -4.0;
    translation[2] = 3.0;
    transform->SetTranslation(translation);
    // The return value takes its own reference before the local smart pointer gives up its one, so
    // the transform survives the function.
    return transform.GetPointer();
  }

  // A shift needs no centre, so the image is ignored. Its length is sqrt(49 + 25 + 36), about 10.5
  // mm, at every corner, which is above the 8 mm the test demands as initial misalignment.
  TransformType::Pointer makeTranslation(const ImageType*)
  {
    auto transform = itk::TranslationTransform<double, 3>::New();
    itk::TranslationTransform<double, 3>::OutputVectorType offset;
    offset[0] = 7.0;
    offset[1] = -5.0;
    offset[2] = 6.0;
    transform->Translate(offset);
    return transform.GetPointer();
  }

  // Scales and shears about the image centre. The determinant is 1.06 * 0.95 * 1.03, about 1.04,
  // so the matrix can be inverted, which the test needs for its expected transform.
  TransformType::Pointer makeAffine(const ImageType* image)
  {
    auto transform = itk::AffineTransform<double, 3>::New();
    transform->SetCenter(imageCentre(image));
    itk::AffineTransform<double, 3>::MatrixType matrix;
    matrix.SetIdentity();
    matrix(0, 0) = 1.06;
    matrix(1, 1) = 0.95;
    matrix(2, 2) = 1.03;
    matrix(0, 1) = 0.04;
    matrix(2, 0) = -0.03;
    transform->SetMatrix(matrix);
    itk::AffineTransform<double, 3>::OutputVectorType translation;
    translation[0] = 4.0;
    translation[1] = 3.0;
    translation[2] = -5.0;
    transform->SetTranslation(translation);
    return transform.GetPointer();
  }

  class RecoveryTest : public ::testing::TestWithParam<RecoveryCase>
  {
  protected:
    // A skip in SetUp keeps the test body from running, where loadHeadImage would return null.
    void SetUp() override
    {
      if (!headImageAvailable())
      {
        GTEST_SKIP() << "MR head image (mricron-data) not installed";
      }
    }
  };

  TEST_P(RecoveryTest, RecoversTheKnownTransformWithLevelsAndIterations)
  {
    const RecoveryCase& c = GetParam();
    // The image comes from a cache shared by all cases, so it must not be changed in place; the
    // helpers below write to new images.
    const ImageType::Pointer head = loadHeadImage(4.0);
    const TransformType::Pointer movingToHead = c.makeTransform(head);
    // An ITK resampling transform maps output points to input points: each moving voxel takes its
    // value from the head at movingToHead(point).
    ImageType::Pointer moving = resampleImage(head, movingToHead, head);
    // Cutting happens after resampling and keeps the physical position of the slices, so the
    // expected transform is the same as for the full head.
    if (c.sliceCount != 0)
    {
      moving = extractSlices(moving, c.firstSlice, c.sliceCount);
    }
    const ImageType::Pointer target = c.remapTarget ? remapIntensities(head) : head;

    const LoadedAlgorithm loaded = loadAlgorithm(c.library);
    loaded.setImages(moving, target);
    // Must be attached before getRegistration starts the run, or the events are missed. Being
    // declared after loaded, it is destroyed first and removes its observer while the library
    // handle is still held.
    RunObserver observer;
    observer.attach(loaded);

    const auto start = std::chrono::steady_clock::now();
    const auto registration = loaded.getRegistration();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(registration.IsNotNull());
    RecordProperty("seconds", std::to_string(seconds));

    // Target to moving is the inverse of the transform that made the moving image.
    const auto expected = movingToHead->GetInverseTransform();
    const double error = maximumCornerError(registration, expected, target);
    EXPECT_LT(error, 4.0) << "largest corner error in mm (voxel 4 mm), run " << seconds << " s";
    // Without registration the corners would be several voxels off.
    EXPECT_GT(maximumCornerDistance(itk::IdentityTransform<double, 3>::New(), expected, target), 8.0);

    // The direct kernel inverts the inverse kernel.
    ImageType::PointType point = imageCentre(target);
    RegistrationType::MovingPointType moved;
    RegistrationType::TargetPointType back;
    // mapPointInverse goes from target to moving and mapPoint goes back, so the round trip has to
    // end at the starting point.
    ASSERT_TRUE(registration->mapPointInverse(point, moved));
    ASSERT_TRUE(registration->mapPoint(moved, back));
    EXPECT_LT(back.EuclideanDistanceTo(point), 1e-6);
    EXPECT_EQ(registration->getTags().at("AlgorithmUID"), loaded.algorithm->getUID()->toStr());

    // Three levels, numbered from 0; every level starts counting its iterations at 1.
    const auto levelComments = observer.recorder.comments("AlgorithmResolutionLevelEvent");
    // Stops the test here on a wrong count, as the loop indexes three entries.
    ASSERT_EQ(levelComments.size(), 3u);
    for (unsigned int level = 0; level < 3; ++level)
    {
      const std::string tail = "New Level #" + std::to_string(level);
      EXPECT_EQ(levelComments[level].substr(levelComments[level].size() - tail.size()), tail);
      // Level 0 has no finished predecessor, so just levels 1 and 2 report final parameters.
      EXPECT_EQ(startsWith(levelComments[level], "Resolution level finished: final level params: "), level > 0);
    }
    std::vector<std::string> sequence;
    for (const auto& entry : observer.recorder.entries())
    {
      if (entry.name == "AlgorithmResolutionLevelEvent")
      {
        sequence.push_back("level");
      }
      else if (entry.name == "AlgorithmIterationEvent")
      {
        // Folds an unbroken run of iteration events into one entry: level, #1, #2, #3, level
        // becomes level, iterations, level. The iteration number is checked for the first event
        // after a level.
        if (sequence.empty() || sequence.back() == "level")
        {
          EXPECT_TRUE(startsWith(entry.comment, "Iteration #1; params: ")) << entry.comment;
          sequence.push_back("iterations");
        }
      }
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"level", "iterations", "level", "iterations", "level",
                                                  "iterations"}));

    // Settings of each level.
    ASSERT_EQ(observer.levels.size(), 3u);
    // Counted from the moving image after slicing, so a slab expects fewer samples than the full
    // head.
    const auto samples = crg::algorithm::computeSampleCount(
      c.sampleFraction, moving->GetLargestPossibleRegion().GetNumberOfPixels());
    for (unsigned int level = 0; level < 3; ++level)
    {
      SCOPED_TRACE("level " + std::to_string(level));
      const LevelSettings& settings = observer.levels[level];
      EXPECT_EQ(settings.scales, level == 0 ? c.levelZeroScales : c.laterScales);
      EXPECT_NEAR(settings.minimumStep, c.minimumSteps[level], 1e-12);
      EXPECT_EQ(settings.useAllPixels, level == 0);
      if (level == 0)
      {
        EXPECT_DOUBLE_EQ(settings.maximumStep, 3.0);
      }
      else
      {
        // Each later level starts with twice the step length the optimizer had when the level
        // event arrived, which RunObserver stores before the new level iterates.
        EXPECT_DOUBLE_EQ(settings.maximumStep, 2.0 * settings.stepReachedBefore);
        EXPECT_EQ(settings.samples, samples);
      }
    }

    // The run restored the defaults, and the result is up to date.
    EXPECT_DOUBLE_EQ(loaded.getValue<double>("MinimumStepLength"), 0.5);
    EXPECT_TRUE(loaded.getValue<bool>("UseAllPixels"));
    // A second request returns the same object without a new run, so the number of level events
    // also stays at three.
    EXPECT_EQ(loaded.getRegistration().GetPointer(), registration.GetPointer());
    EXPECT_EQ(observer.recorder.comments("AlgorithmResolutionLevelEvent").size(), 3u);
  }

  // Three angles come first and three translations after them, the parameter order of the Euler
  // transform. The ratio of the two groups is 100000 at level 0 and 1000 on later levels.
  const std::vector<double> headLevelZero = {10, 10, 10, 0.0001, 0.0001, 0.0001};
  const std::vector<double> rigidLater = {1, 1, 1, 0.001, 0.001, 0.001};
  // Nine matrix entries followed by three translations, the parameter order of the affine
  // transform.
  const std::vector<double> affineLevelZero = {10, 10, 10, 10, 10, 10, 10, 10, 10, 0.0001, 0.0001, 0.0001};
  const std::vector<double> affineLater = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0.001, 0.001, 0.001};

  // The expected minimum step shrinks tenfold per level for the default libraries (0.5, 0.05,
  // 0.005) and twentyfold for the two slab cases (0.5, 0.025, 0.00125). Slab rows use slices 15 to
  // 44 and 10 to 34. The library name becomes the test name, so it must be unique and hold just
  // letters, digits and underscores.
  INSTANTIATE_TEST_SUITE_P(
    MultiModalRegistration, RecoveryTest,
    ::testing::Values(
      RecoveryCase{"MultiModal_rigid_default", &makeRigid, true, 0, 0, headLevelZero, rigidLater,
                   {0.5, 0.05, 0.005}, 0.15},
      RecoveryCase{"MultiModal_rigid_headNeck", &makeRigid, false, 15, 30, headLevelZero, rigidLater,
                   {0.5, 0.025, 0.00125}, 0.15},
      RecoveryCase{"MultiModal_rigid_slabbedHead", &makeRigid, false, 10, 25, headLevelZero, rigidLater,
                   {0.5, 0.025, 0.00125}, 0.15},
      RecoveryCase{"MultiModal_translation_default", &makeTranslation, true, 0, 0, {1, 1, 1}, {1, 1, 1},
                   {0.5, 0.05, 0.005}, 0.15},
      RecoveryCase{"MultiModal_affine_default", &makeAffine, false, 0, 0, affineLevelZero, affineLater,
                   {0.5, 0.05, 0.005}, 0.3}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return info.param.library; });
} // namespace
