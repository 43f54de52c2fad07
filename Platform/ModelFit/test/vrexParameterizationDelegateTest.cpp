/*
 * Checks that start values for a fit can be read from an image whose grid differs from that of the
 * fitted image. A voxel index of the fitted image is turned into a world position, and the start
 * image is read there; outside of it the global start value applies. ITK's own point lookup serves
 * as the reference. Further tests read through one delegate from several threads and cover the
 * voxel access at invalid positions.
 */
#include <vrexImageBasedParameterizationDelegate.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexReadVoxel.h>

#include <vrexImageCast.h>

#include "vrexModelFitTestHelpers.h"

#include <itkEuler3DTransform.h>
#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
using vrex::testing::MakeArray;
using StartImage = itk::Image<float, 3>;

// Builds a 7 x 6 x 5 image in which each voxel has a different value, so a read from the wrong
// voxel is noticed. Unequal spacing and the rotation about all three axes expose code that swaps
// axes or ignores the direction matrix.
StartImage::Pointer MakeRotatedStartImage()
{
  auto image = StartImage::New();
  StartImage::SizeType size = { { 7, 6, 5 } };
  image->SetRegions(size);
  StartImage::PointType origin;
  origin[0] = 3.0;
  origin[1] = -2.5;
  origin[2] = 1.25;
  image->SetOrigin(origin);
  StartImage::SpacingType spacing;
  spacing[0] = 1.5;
  spacing[1] = 2.0;
  spacing[2] = 2.5;
  image->SetSpacing(spacing);
  auto rotation = itk::Euler3DTransform<double>::New();
  rotation->SetRotation(0.3, -0.2, 0.5);
  image->SetDirection(rotation->GetMatrix());
  image->Allocate();
  // Values grow by 0.5 in memory order, x fastest, from 0.5 to 105. Multiples of 0.5 are exact in
  // float, which permits comparison without a tolerance.
  float value = 0.0f;
  for (itk::ImageRegionIteratorWithIndex<StartImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
    it.Set(value += 0.5f);
  return image;
}

TEST(ImageBasedParameterizationDelegate, ReadsTheVoxelThatITKFindsAtTheWorldPosition)
{
  const auto itkStart = MakeRotatedStartImage();
  const vrex::Image::Pointer start = vrex::ImportItkImage(itkStart.GetPointer());
  // The fitted image: another grid.
  auto fitted = vrex::Image::New();
  const unsigned int size[4] = { 12, 10, 8, 4 };
  fitted->Initialize(vrex::MakePixelTypeOfPixel<short>(), 4, size);
  vrex::Vector3D spacing;
  spacing[0] = 1.0;
  spacing[1] = 1.25;
  spacing[2] = 1.5;
  fitted->GetGeometry(0)->SetSpacing(spacing);
  vrex::Point3D origin;
  origin[0] = -1.0;
  origin[1] = -4.0;
  origin[2] = 0.0;
  fitted->GetGeometry(0)->SetOrigin(origin);

  auto delegate = vrex::ImageBasedParameterizationDelegate::New();
  // Both numbers are negative and thus cannot occur in the start image, so a fallback is told
  // apart from a value that was read.
  delegate->SetInitialParameterization(MakeArray({ -100.0, -200.0 }));
  // Only parameter 1, the offset, gets an image; parameter 0 must keep its global value at each
  // voxel.
  delegate->AddInitialParameterImage(start, 1);
  auto parameterizer = vrex::LinearModelParameterizer::New();
  parameterizer->SetInitialParameterizationDelegate(delegate);
  // The delegate works with world positions, and this geometry is what translates the index of a
  // fitted voxel into one.
  parameterizer->SetReferenceGeometry(fitted->GetGeometry(0));

  unsigned int inside = 0;
  unsigned int outside = 0;
  for (itk::IndexValueType z = 0; z < 8; ++z)
    for (itk::IndexValueType y = 0; y < 10; ++y)
      for (itk::IndexValueType x = 0; x < 12; ++x)
      {
        const itk::Index<3> index = { { x, y, z } };
        vrex::Point3D continuous;
        continuous[0] = x, continuous[1] = y, continuous[2] = z;
        vrex::Point3D world;
        fitted->GetGeometry(0)->IndexToWorld(continuous, world);
        StartImage::PointType point;
        for (unsigned int i = 0; i < 3; ++i)
          point[i] = world[i];
        StartImage::IndexType expectedIndex;
        // The return value tells whether the point lies in the image; the index is used only if it
        // does.
        const bool isInside = itkStart->TransformPhysicalPointToIndex(point, expectedIndex);
        const auto values = parameterizer->GetInitialParameterization(index);
        ASSERT_EQ(values.GetSize(), 2u);
        EXPECT_EQ(values[0], -100.0);
        if (isInside)
        {
          ++inside;
          EXPECT_EQ(values[1], itkStart->GetPixel(expectedIndex)) << index;
        }
        else
        {
          ++outside;
          EXPECT_EQ(values[1], -200.0) << index;
        }
      }
  // Makes sure that neither branch above went almost untested; the loops visit 960 voxels.
  EXPECT_GT(inside, 50u);
  EXPECT_GT(outside, 50u);
}

TEST(ImageBasedParameterizationDelegate, ConcurrentReadsAgree)
{
  const vrex::Image::Pointer start = vrex::ImportItkImage(MakeRotatedStartImage().GetPointer());
  auto delegate = vrex::ImageBasedParameterizationDelegate::New();
  delegate->SetInitialParameterization(MakeArray({ 0.0 }));
  delegate->AddInitialParameterImage(start, 0);
  // The parallel vector has its full size from the start, so the threads write to separate
  // elements and nothing is reallocated under them.
  std::vector<double> serial, parallel(7 * 6 * 5);
  // Splits a running number into three coordinates, x fastest: 50 becomes (1, 1, 1), since 50 = 42
  // + 7 + 1.
  for (itk::IndexValueType i = 0; i < 7 * 6 * 5; ++i)
    serial.push_back(delegate->GetInitialParameterization({ { i % 7, (i / 7) % 6, i / 42 } })[0]);
  std::vector<std::thread> threads;
  // The loop variable is captured by value because it changes while the threads run; the rest can
  // be shared by reference until the join below.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // With a stride of four, thread 1 handles 1, 5, 9 and so on, so the threads work on
      // neighbouring coordinates at about the same time.
      for (itk::IndexValueType i = t; i < 7 * 6 * 5; i += 4)
        parallel[static_cast<std::size_t>(i)] =
          delegate->GetInitialParameterization({ { i % 7, (i / 7) % 6, i / 42 } })[0];
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(parallel, serial);
  EXPECT_THROW(delegate->AddInitialParameterImage(nullptr, 0), vrex::Exception);
}

TEST(ReadVoxel, OutsideIsNaNOrAnError)
{
  const vrex::Image::Pointer image = vrex::ImportItkImage(MakeRotatedStartImage().GetPointer());
  vrex::Point3D far;
  far.Fill(1000.0);
  EXPECT_TRUE(std::isnan(vrex::ReadVoxel(image, far)));
  // The last argument switches from a NaN result to an exception.
  EXPECT_THROW(vrex::ReadVoxel(image, far, 0, false), vrex::Exception);
  // The index is valid, but the image has a single time step, so step 3 does not exist.
  EXPECT_TRUE(std::isnan(vrex::ReadVoxel(image, itk::Index<3>{ { 0, 0, 0 } }, 3)));
  EXPECT_TRUE(std::isnan(vrex::ReadVoxel(nullptr, far)));
  // The second voxel along x, which got the second value, 2 * 0.5.
  EXPECT_EQ(vrex::ReadVoxel(image, itk::Index<3>{ { 1, 0, 0 } }), 1.0);
}
} // namespace
