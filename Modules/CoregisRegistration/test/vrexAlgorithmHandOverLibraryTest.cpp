// Workbench data handed to real algorithm libraries loaded through the
// deployment: the MR head pair with a brain mask for the multi-modal rigid
// library (against a second instance given the ITK data directly), the
// images every pixel type leaves with the library, and ITK's example point
// sets for the rigid ICP library.
#include "vrexCRGAlgorithmHelper.h"
#include "vrexMaskedAlgorithmHelper.h"
#include "vrexPointSetMappingHelper.h"

#include "crgMultiModalTestSupport.h"
#include "vrexCRGAlgorithmHelper.tpp"

#include <crgDeploymentDLLAccess.h>
#include <crgPointSetRegistrationAlgorithmInterface.h>
#include <crgPreCachedRegistrationKernel.h>
#include <vrexImageCast.h>
#include <vrexPointSet.h>

#include <itkClampImageFilter.h>
#include <itkEuler3DTransform.h>
#include <itkImageFileReader.h>
#include <itkImageMaskSpatialObject.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using ShortImage = itk::Image<short, 3>;
  using MaskImage = itk::Image<unsigned char, 3>;
  using Helper = vrex::CRGAlgorithmHelper;
  using FloatFacet = crg::algorithm::facet::ImageRegistrationAlgorithmInterface<FloatImage, FloatImage>;
  using MaskFacet = crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<3, 3>;
  // Both runs of the rigid test put this seed into their metric before registering. The library
  // draws random samples, so without a common seed the two parameter sets could not be compared to
  // 1e-9.
  constexpr int SamplingSeed = 20240502;

  /** The image with its direction turned about z (the same turn for every image of the test). */
  template <class TImage>
  void turn(TImage* image)
  {
    // The rotation is multiplied from the left, so it acts in physical space: the origin stays put
    // and the image swings about it by 0.2 rad, roughly 11.5 degrees. With an oblique direction, a
    // hand-over that lost the direction matrix would no longer pass unnoticed as it could with an
    // axis-aligned image.
    auto direction = image->GetDirection();
    itk::Matrix<double, 3, 3> rotation;
    rotation.SetIdentity();
    rotation[0][0] = std::cos(0.2);
    rotation[0][1] = -std::sin(0.2);
    rotation[1][0] = std::sin(0.2);
    rotation[1][1] = std::cos(0.2);
    image->SetDirection(rotation * direction);
  }

  // The head's grey values (0 to 255) clamped into the pixel type: a plain cast
  // of 200 into char is undefined.
  template <class TOut, class TIn>
  typename TOut::Pointer castTo(const TIn* input)
  {
    // Values outside the range of the output type stop at its limits: 200 becomes 127 in a signed
    // char. Values inside are converted as by static_cast, so a fraction is cut off and 99.7
    // becomes 99 in a short.
    auto cast = itk::ClampImageFilter<TIn, TOut>::New();
    cast->SetInput(input);
    cast->Update();
    typename TOut::Pointer output = cast->GetOutput();
    // Cuts the image loose from the filter, which ends with this function, so the caller gets a
    // free-standing image that no later pipeline update can touch.
    output->DisconnectPipeline();
    return output;
  }

  // The registration problem shared by the head tests. The moving image is the target resampled
  // through motion, so motion leads from moving to target points and a registration should find
  // its inverse as the target-to-moving mapping. The mask lies on the target's grid.
  struct HeadPair
  {
    FloatImage::Pointer target;
    FloatImage::Pointer moving;
    MaskImage::Pointer mask;
    itk::Euler3DTransform<double>::Pointer motion;
  };

  // Built once on the first call and then shared by the tests, since loading and resampling are
  // slow. Callers check headImageAvailable() first, because the files are read here without
  // another check. The const covers only the smart pointers, not the images behind them, so a test
  // must work on copies and leave these images unchanged.
  const HeadPair& headPair()
  {
    static const HeadPair pair = [] {
      HeadPair p;
      FloatImage::Pointer head = crg::testing::loadHeadImage(4.0);
      turn(head.GetPointer());
      p.target = head;
      p.motion = itk::Euler3DTransform<double>::New();
      itk::ContinuousIndex<double, 3> centreIndex;
      for (unsigned int d = 0; d < 3; ++d)
      {
        // The middle of the grid in index units: 46 voxels have the indices 0 to 45, so their
        // centre is 22.5, between two voxels. Turning about this point keeps the head in view,
        // whereas a turn about the world origin would also shift it.
        centreIndex[d] = (head->GetLargestPossibleRegion().GetSize()[d] - 1) / 2.0;
      }
      FloatImage::PointType centre;
      head->TransformContinuousIndexToPhysicalPoint(centreIndex, centre);
      p.motion->SetCenter(centre);
      // Angles in radians, about 2.9, -1.7 and 3.4 degrees.
      p.motion->SetRotation(0.05, -0.03, 0.06);
      itk::Euler3DTransform<double>::OutputVectorType shift;
      shift[0] = 4.0;
      shift[1] = -3.0;
      shift[2] = 2.0;
      p.motion->SetTranslation(shift);
      p.moving = crg::testing::resampleImage(head, p.motion, head);

      // The brain of the brain-extracted head (> 0) on the target's grid.
      auto reader = itk::ImageFileReader<FloatImage>::New();
      reader->SetFileName("/usr/share/mricron/templates/ch2bet.nii.gz");
      reader->Update();
      FloatImage::Pointer brain = reader->GetOutput();
      turn(brain.GetPointer());
      auto resample = itk::ResampleImageFilter<FloatImage, FloatImage>::New();
      resample->SetInput(brain);
      // Nearest neighbour keeps the brain's outline. The filter's default linear interpolation
      // would give small positive values beside the edge, and the "> 0" test below would count
      // those voxels as brain.
      resample->SetInterpolator(itk::NearestNeighborInterpolateImageFunction<FloatImage, double>::New());
      resample->SetOutputParametersFromImage(head);
      resample->Update();
      FloatImage::Pointer onGrid = resample->GetOutput();
      p.mask = MaskImage::New();
      // The mask takes over origin, spacing and direction as well as the region, so both buffers
      // have the same layout and one linear index addresses the same voxel in each.
      p.mask->CopyInformation(onGrid);
      p.mask->SetRegions(onGrid->GetLargestPossibleRegion());
      p.mask->Allocate();
      for (std::size_t i = 0; i < onGrid->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
      {
        p.mask->GetBufferPointer()[i] = onGrid->GetBufferPointer()[i] > 0 ? 1 : 0;
      }
      return p;
    }();
    return pair;
  }

  // Takes the transform parameters from the inverse (target-to-moving) mapping. The registration
  // must be 3D and its inverse kernel pre-cached with a transform model, as neither cast is
  // checked here.
  itk::OptimizerParameters<double> inverseParameters(const crg::core::RegistrationBase* registration)
  {
    const auto* registration3D = dynamic_cast<const crg::core::Registration<3, 3>*>(registration);
    const auto* kernel =
      dynamic_cast<const crg::core::PreCachedRegistrationKernel<3, 3>*>(registration3D->getInverseMapping());
    return kernel->getTransformModel()->GetParameters();
  }

  crg::core::DefaultPointSetType::Pointer readPoints(const std::string& file)
  {
    auto points = crg::core::DefaultPointSetType::New();
    std::ifstream in("/usr/share/doc/insighttoolkit5-examples/examples/Data/" + file);
    crg::core::DefaultPointSetType::PointType point;
    unsigned int id = 0;
    // Reads three numbers at a time and stops at the end of the file or at the first text that is
    // no number. A file that cannot be opened yields an empty set, which the tests have to rule
    // out themselves.
    while (in >> point[0] >> point[1] >> point[2])
    {
      points->SetPoint(id, point);
      // Each point carries its own id as its data value.
      points->SetPointData(id, id);
      ++id;
    }
    return points;
  }

  /** The points as a toolkit point set; a second step of other points must be ignored. */
  vrex::PointSet::Pointer toolkitPoints(const crg::core::DefaultPointSetType* points)
  {
    auto pointSet = vrex::PointSet::New();
    for (unsigned int i = 0; i < points->GetNumberOfPoints(); ++i)
    {
      vrex::Point3D p;
      for (unsigned int d = 0; d < 3; ++d)
      {
        p[d] = points->GetPoint(i)[d];
      }
      pointSet->SetPoint(i, p, 0);
      vrex::Vector3D offset;
      // The shift grows with the index, so the second step is no mere translation of the first:
      // point 3 moves by 53 along every axis, point 4 by 54. Taking the wrong step would therefore
      // change both the points held and the result.
      offset.Fill(50.0 + i);
      pointSet->SetPoint(i, p + offset, 1);
    }
    return pointSet;
  }
} // namespace

// Two instances of one library solve the same problem, one fed through the helpers and one
// directly. Equal parameters show that the hand-over changes neither images nor mask, and the
// comparison with the known motion shows that the shared result is also meaningful.
TEST(AlgorithmHandOverLibraryTest, RigidHeadWithMaskEqualsTheLibraryGivenITKData)
{
  if (!crg::testing::headImageAvailable())
  {
    GTEST_SKIP() << "mricron-data is not installed";
  }
  const HeadPair& pair = headPair();
  // Short images force the helper to cast, since the library works on float images.
  auto movingShort = castTo<ShortImage>(pair.moving.GetPointer());
  auto targetShort = castTo<ShortImage>(pair.target.GetPointer());
  auto moving = vrex::ImportItkImage(movingShort.GetPointer());
  auto target = vrex::ImportItkImage(targetShort.GetPointer());
  auto mask = vrex::ImportItkImage(pair.mask.GetPointer());

  auto viaHelper = crg::testing::loadAlgorithm("MultiModal_rigid_default");
  ASSERT_TRUE(viaHelper.algorithm.IsNotNull());
  Helper helper(viaHelper.algorithm);
  // Starts with a value other than the expected one, so the check below passes only if CheckData
  // writes the code.
  Helper::CheckError::Type code = Helper::CheckError::usableAsIs;
  EXPECT_TRUE(helper.CheckData(moving, target, code));
  EXPECT_EQ(code, Helper::CheckError::usableAfterCasting);
  viaHelper.metric()->ReinitializeSeed(SamplingSeed);
  helper.SetData(moving, target);
  vrex::MaskedAlgorithmHelper maskHelper(viaHelper.algorithm);
  // Only the target is masked; the null stands for no moving mask.
  ASSERT_TRUE(maskHelper.SetMasks(nullptr, mask));
  auto helperRegistration = helper.GetRegistration();
  ASSERT_TRUE(helperRegistration.IsNotNull());

  // A second algorithm from the library that is already open, with images, mask and seed of its
  // own.
  crg::testing::LoadedAlgorithm direct{ viaHelper.handle, crg::deployment::getRegistrationAlgorithm(viaHelper.handle) };
  direct.metric()->ReinitializeSeed(SamplingSeed);
  // Goes through the short images too, so both runs start from the same truncated grey values.
  direct.setImages(castTo<FloatImage>(movingShort.GetPointer()), castTo<FloatImage>(targetShort.GetPointer()));
  auto spatialMask = itk::ImageMaskSpatialObject<3>::New();
  spatialMask->SetImage(pair.mask);
  direct.facet<MaskFacet>()->setTargetMask(spatialMask);
  auto directRegistration = direct.getRegistration();

  const auto viaParameters = inverseParameters(helperRegistration);
  const auto directParameters = inverseParameters(directRegistration);
  ASSERT_EQ(viaParameters.Size(), directParameters.Size());
  for (unsigned int i = 0; i < viaParameters.Size(); ++i)
  {
    // The tolerance is relative for large parameters and absolute for small ones: 5e-9 for a value
    // of 5, but 1e-9 for 0.01.
    EXPECT_NEAR(viaParameters[i], directParameters[i], 1e-9 * std::max(1.0, std::abs(directParameters[i]))) << i;
  }
  // Both recover the motion: target-to-moving is the inverse of the motion.
  auto expected = itk::Euler3DTransform<double>::New();
  pair.motion->GetInverse(expected);
  const auto* registration3D = dynamic_cast<const crg::core::Registration<3, 3>*>(helperRegistration.GetPointer());
  // Equality alone would also hold if both runs failed in the same way; this bound on the corner
  // error excludes that.
  EXPECT_LT(crg::testing::maximumCornerError(registration3D, expected, pair.target), 4.0);

  auto wrapper = helper.GetVREXRegistrationWrapper();
  // The wrapper must carry the very registration returned earlier, not the result of a new run.
  EXPECT_EQ(wrapper->GetRegistration(), helperRegistration.GetPointer());
}

TEST(AlgorithmHandOverLibraryTest, EveryPixelTypeArrivesAsFloat)
{
  if (!crg::testing::headImageAvailable())
  {
    GTEST_SKIP() << "mricron-data is not installed";
  }
  const HeadPair& pair = headPair();
  auto loaded = crg::testing::loadAlgorithm("MultiModal_rigid_default");
  Helper helper(loaded.algorithm);
  // One algorithm serves all pixel types in turn, so each SetData must also replace the images
  // left by the type before.
  vrex::detail::forEachHandOverPixelType([&](auto pixel) -> bool {
    using T = decltype(pixel);
    using TypedImage = itk::Image<T, 3>;
    SCOPED_TRACE(vrex::detail::AccessTypeName<T>());
    auto movingTyped = castTo<TypedImage>(pair.moving.GetPointer());
    auto targetTyped = castTo<TypedImage>(pair.target.GetPointer());
    helper.SetData(vrex::ImportItkImage(movingTyped.GetPointer()), vrex::ImportItkImage(targetTyped.GetPointer()));
    const auto* facet = dynamic_cast<FloatFacet*>(loaded.algorithm.GetPointer());
    const TypedImage* sources[2] = { movingTyped, targetTyped };
    const FloatImage* held[2] = { facet->getMovingImage(), facet->getTargetImage() };
    for (int side = 0; side < 2; ++side)
    {
      const auto count = sources[side]->GetLargestPossibleRegion().GetNumberOfPixels();
      // Guards the pixel loop, which would otherwise read through a null pointer or past a smaller
      // buffer. ASSERT macros cannot be used because they return without a value and this lambda
      // returns bool.
      if (held[side] == nullptr || held[side]->GetLargestPossibleRegion().GetNumberOfPixels() != count)
      {
        ADD_FAILURE() << "no image of the source's size held, side " << side;
        continue;
      }
      EXPECT_EQ(held[side]->GetDirection(), sources[side]->GetDirection());
      // Mismatches are counted and reported once, not in one message per voxel.
      std::size_t different = 0;
      for (std::size_t i = 0; i < count; ++i)
      {
        different += held[side]->GetBufferPointer()[i] == static_cast<float>(sources[side]->GetBufferPointer()[i]) ? 0 : 1;
      }
      EXPECT_EQ(different, 0u) << "side " << side;
    }
    return false;
  });
}

TEST(AlgorithmHandOverLibraryTest, PointSetsEqualTheLibraryGivenITKPointSets)
{
  using PointSetFacet =
    crg::algorithm::facet::PointSetRegistrationAlgorithmInterface<crg::core::DefaultPointSetType,
                                                                  crg::core::DefaultPointSetType>;
  const std::string libraryPath = std::string(CRG_LIBRARY_DIR) + "/" + CRG_ALGORITHM_LIBRARY_PREFIX +
                                  "VREX_Rigid_ICP_default" + CRG_SHARED_LIBRARY_SUFFIX;
  auto handle = crg::deployment::openDeploymentDLL(libraryPath);
  auto fixedPoints = readPoints("IterativeClosestPointFixedPoints2.txt");
  auto movingPoints = readPoints("IterativeClosestPointMovingPoints2.txt");
  // Rules out missing or nearly empty data and makes sure that the point with id 3, compared
  // below, exists in the fixed set.
  ASSERT_GT(fixedPoints->GetNumberOfPoints(), 10u);

  auto viaHelperAlgorithm = crg::deployment::getRegistrationAlgorithm(handle);
  Helper helper(viaHelperAlgorithm);
  EXPECT_TRUE(Helper::HasPointSetAlgorithmInterface(viaHelperAlgorithm));
  auto moving = toolkitPoints(movingPoints);
  auto target = toolkitPoints(fixedPoints);
  Helper::CheckError::Type code = Helper::CheckError::unsupportedData;
  EXPECT_TRUE(helper.CheckData(moving, target, code));
  // Point sets need no pixel cast, so they are usable as they are.
  EXPECT_EQ(code, Helper::CheckError::usableAsIs);
  helper.SetData(moving, target);
  const auto* heldMoving = dynamic_cast<PointSetFacet*>(viaHelperAlgorithm.GetPointer())->getMovingPointSet().GetPointer();
  // The count would double if the points of both time steps were handed over.
  ASSERT_EQ(heldMoving->GetNumberOfPoints(), movingPoints->GetNumberOfPoints());
  EXPECT_EQ(heldMoving->GetPoint(3), movingPoints->GetPoint(3));
  auto viaHelper = helper.GetRegistration();

  // A fresh instance from the same handle, so nothing set through the helper reaches the direct
  // run.
  auto directAlgorithm = crg::deployment::getRegistrationAlgorithm(handle);
  auto* facet = dynamic_cast<PointSetFacet*>(directAlgorithm.GetPointer());
  ASSERT_NE(facet, nullptr);
  facet->setMovingPointSet(movingPoints);
  facet->setTargetPointSet(fixedPoints);
  auto direct = dynamic_cast<crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>*>(directAlgorithm.GetPointer())
                  ->getRegistration();

  const auto viaParameters = inverseParameters(viaHelper);
  const auto directParameters = inverseParameters(direct);
  ASSERT_EQ(viaParameters.Size(), directParameters.Size());
  for (unsigned int i = 0; i < viaParameters.Size(); ++i)
  {
    EXPECT_NEAR(viaParameters[i], directParameters[i], 1e-9 * std::max(1.0, std::abs(directParameters[i]))) << i;
  }
}
