// Bounding region of a mask in an image's index grid.

#include "crgExceptionObject.h"
#include "crgMaskBoundingBoxHelper.h"

#include <itkBoxSpatialObject.h>
#include <itkEuler3DTransform.h>
#include <itkImage.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
  using ImageType = itk::Image<float, 3>;
  using BoxType = itk::BoxSpatialObject<3>;

  // Builds a cube of 20 voxels per axis with the same spacing and origin on each axis and the
  // default identity direction. The tests use its geometry; the voxels are simply zero.
  ImageType::Pointer makeImage(double spacing, double origin)
  {
    auto image = ImageType::New();
    ImageType::SizeType size = {{20, 20, 20}};
    image->SetRegions(ImageType::RegionType(size));
    image->SetSpacing(spacing);
    ImageType::PointType o;
    o.Fill(origin);
    image->SetOrigin(o);
    image->Allocate(true);
    return image;
  }

  // Converts two opposite corners into the position and size a box object expects: {2, 3, 4} to
  // {5, 6, 8} becomes position {2, 3, 4} and size {3, 3, 4}. Update() is needed so that the
  // object's bounds follow the new values.
  BoxType::Pointer makeBox(const std::array<double, 3>& minimum, const std::array<double, 3>& maximum)
  {
    auto box = BoxType::New();
    BoxType::PointType position;
    BoxType::SizeType size;
    for (unsigned int d = 0; d < 3; ++d)
    {
      position[d] = minimum[d];
      size[d] = maximum[d] - minimum[d];
    }
    box->SetPositionInObjectSpace(position);
    box->SetSizeInObjectSpace(size);
    box->Update();
    return box;
  }

  // The corners are physical coordinates, the expectation is in voxels. The start is signed
  // because a region may begin before the image, and the size counts both end voxels.
  struct RegionCase
  {
    const char* name;
    double spacing;
    double origin;
    std::array<double, 3> minimum;
    std::array<double, 3> maximum;
    std::array<long, 3> expectedStart;
    std::array<unsigned long, 3> expectedSize;
  };

  TEST(MaskBoundingBoxHelper, RegionTable)
  {
    // Worked example for the last row, x axis: (-6 + 10) / 2 = 2 and (2 + 10) / 2 = 6, so the
    // region starts at 2 and covers 5 voxels. In the row that is partly outside, -3 to 4 gives 8
    // voxels: the region is not clipped to the image.
    const RegionCase cases[] = {
      {"unit grid", 1.0, 0.0, {2.0, 3.0, 4.0}, {5.0, 6.0, 8.0}, {2, 3, 4}, {4, 4, 5}},
      {"sub-voxel box", 1.0, 0.0, {4.1, 4.2, 4.3}, {4.3, 4.4, 4.45}, {4, 4, 4}, {1, 1, 1}},
      {"corner half-way between voxels rounds up", 1.0, 0.0, {2.5, 2.5, 2.5}, {3.2, 3.2, 3.2}, {3, 3, 3}, {1, 1, 1}},
      {"partly outside the image", 1.0, 0.0, {-3.0, 15.0, 2.0}, {4.0, 25.0, 3.0}, {-3, 15, 2}, {8, 11, 2}},
      {"spacing and origin", 2.0, -10.0, {-6.0, 0.0, 2.0}, {2.0, 4.0, 6.0}, {2, 5, 6}, {5, 3, 3}},
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      auto image = makeImage(c.spacing, c.origin);
      auto box = makeBox(c.minimum, c.maximum);
      ImageType::RegionType region;
      ASSERT_TRUE(crg::algorithm::MaskBoundingBoxHelper::computeMaskBoundingRegion<3>(box, image, region));
      for (unsigned int d = 0; d < 3; ++d)
      {
        EXPECT_EQ(region.GetIndex(d), c.expectedStart[d]) << "axis " << d;
        EXPECT_EQ(region.GetSize(d), c.expectedSize[d]) << "axis " << d;
      }
    }
  }

  TEST(MaskBoundingBoxHelper, RotatedImageGetsTheEnclosingIndexBox)
  {
    // An image rotated by 45 degrees about z: the box's corners spread over a larger index range
    // than the box's own extent in voxels; the region encloses every mapped corner.
    auto image = makeImage(1.0, 0.0);
    auto rotation = itk::Euler3DTransform<double>::New();
    // atan(1) is a quarter of pi, thus 45 degrees in radians.
    rotation->SetRotation(0.0, 0.0, std::atan(1.0));
    image->SetDirection(rotation->GetMatrix());
    auto box = makeBox({0.0, 0.0, 0.0}, {4.0, 4.0, 2.0});
    ImageType::RegionType region;
    crg::algorithm::MaskBoundingBoxHelper::computeMaskBoundingRegion<3>(box, image, region);

    // The start values lie beyond any index that can occur here, so the first corner replaces
    // them.
    long minimum[3] = {1000, 1000, 1000};
    long maximum[3] = {-1000, -1000, -1000};
    // Each bit of the counter picks the low or high end of one axis: corner 5 (binary 101) is the
    // point (4, 0, 2).
    for (unsigned int corner = 0; corner < 8; ++corner)
    {
      ImageType::PointType point;
      point[0] = (corner & 1u) ? 4.0 : 0.0;
      point[1] = (corner & 2u) ? 4.0 : 0.0;
      point[2] = (corner & 4u) ? 2.0 : 0.0;
      const auto index = image->TransformPhysicalPointToIndex(point);
      for (unsigned int d = 0; d < 3; ++d)
      {
        minimum[d] = std::min(minimum[d], static_cast<long>(index[d]));
        maximum[d] = std::max(maximum[d], static_cast<long>(index[d]));
      }
    }
    for (unsigned int d = 0; d < 3; ++d)
    {
      EXPECT_EQ(region.GetIndex(d), minimum[d]);
      // Both end voxels belong to the region, hence the + 1.
      EXPECT_EQ(static_cast<long>(region.GetSize(d)), maximum[d] - minimum[d] + 1);
    }
    // Without rotation, 0 to 4 would cover 5 voxels. Here the far corner (4, 4) maps to 4 *
    // sqrt(2), about 5.66, which rounds to 6, so the first axis covers 7.
    EXPECT_GT(region.GetSize(0), 5u);
  }

  TEST(MaskBoundingBoxHelper, NullInputsThrowAndLeaveTheRegion)
  {
    auto image = makeImage(1.0, 0.0);
    auto box = makeBox({1.0, 1.0, 1.0}, {2.0, 2.0, 2.0});
    ImageType::RegionType region;
    // Makes the region differ from a default one, so that a reset before the exception would show
    // up in the final comparison.
    region.SetIndex(0, 7);
    const ImageType::RegionType before = region;
    try
    {
      // With both pointers null the mask is the one reported, which fixes the order of the checks.
      // The next block passes a valid mask to get to the image check.
      crg::algorithm::MaskBoundingBoxHelper::computeMaskBoundingRegion<3>(nullptr, nullptr, region);
      FAIL() << "no exception";
    }
    catch (const crg::core::ExceptionObject& e)
    {
      EXPECT_STREQ(e.GetDescription(), "Exception: Cannot compute bounding box. Mask pointer is Null.");
    }
    try
    {
      crg::algorithm::MaskBoundingBoxHelper::computeMaskBoundingRegion<3>(box, nullptr, region);
      FAIL() << "no exception";
    }
    catch (const crg::core::ExceptionObject& e)
    {
      EXPECT_STREQ(e.GetDescription(), "Exception: Cannot compute bounding box. Reference image pointer is Null.");
    }
    EXPECT_EQ(region, before);
  }
} // namespace
