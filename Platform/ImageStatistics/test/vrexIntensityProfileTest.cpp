#include <vrexIntensityProfile.h>

#include <vrexPlanarPolygon.h>

#include <gtest/gtest.h>

namespace
{
// A ramp whose value is the world x coordinate of the voxel centre, on an
// anisotropic grid away from the origin.
vrex::Image::Pointer RampImage()
{
  auto image = vrex::Image::New();
  const unsigned int dimensions[] = { 20, 6, 5 };
  image->Initialize(vrex::MakePixelTypeOfPixel<float>(), 3, dimensions);
  image->GetGeometry(0)->SetSpacing(vrex::Vector3D(0.5, 1.0, 2.0));
  image->GetGeometry(0)->SetOrigin(vrex::Point3D(-3.0, 4.0, 10.0));
  std::vector<float> pixels(20 * 6 * 5);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<float>(-3.0 + 0.5 * (i % 20));
  image->SetVolume(pixels.data());
  return image;
}

// An open polygon on the axial plane through slice 2 of the image; plane
// millimetres (u, v) are world (-3 + u, 4 + v, 14).
vrex::PlanarPolygon::Pointer Path(const vrex::Image* image, const std::vector<vrex::Point2D>& points)
{
  auto plane = vrex::PlaneGeometry::New();
  plane->InitializeStandardPlane(image->GetGeometry(0), vrex::PlaneGeometry::Axial, 2);
  auto path = vrex::PlanarPolygon::New();
  path->SetPlaneGeometry(plane);
  path->SetClosed(false);
  for (const auto& point : points)
    path->AddControlPoint(point);
  return path;
}
} // namespace

TEST(IntensityProfileTest, LinesAndPolylinesSampleTheRampExactly)
{
  const auto image = RampImage();
  struct Row
  {
    const std::vector<vrex::Point2D>& points;
    unsigned int samples;
    std::vector<double> expected; // world x of the sample points
  };
  const Row rows[] = {
    { { { 1.0, 1.5 }, { 7.0, 4.0 } }, 7, { -2, -1, 0, 1, 2, 3, 4 } },
    { { { 7.0, 4.0 }, { 1.0, 1.5 } }, 4, { 4, 2, 0, -2 } },
    { { { 0.3, 0.0 }, { 0.3, 5.0 } }, 2, { -2.7, -2.7 } },
    // 4 mm along u, then 3 mm along v: samples 1 mm apart.
    { { { 1.0, 1.0 }, { 5.0, 1.0 }, { 5.0, 4.0 } }, 8, { -2, -1, 0, 1, 2, 2, 2, 2 } },
    // Between voxel centres in every direction.
    { { { 0.25, 0.7 }, { 9.25, 4.3 } }, 3, { -2.75, 1.75, 6.25 } },
  };
  for (const auto& row : rows)
  {
    const auto path = Path(image, row.points);
    const auto profile = vrex::ComputeIntensityProfile(image, path, row.samples);
    const auto values = vrex::CreateVectorFromIntensityProfile(profile.GetPointer());
    ASSERT_EQ(values.size(), row.expected.size());
    ASSERT_EQ(profile->Size(), row.expected.size());
    for (std::size_t i = 0; i < values.size(); ++i)
    {
      EXPECT_NEAR(values[i], row.expected[i], 1e-9) << "sample " << i;
      EXPECT_EQ(profile->GetMeasurementVector(i)[0], values[i]);
    }
  }
  EXPECT_TRUE(vrex::CreateVectorFromIntensityProfile(nullptr).empty());
}

TEST(IntensityProfileTest, RefusesPathsThatLeaveTheImageAndBadArguments)
{
  const auto image = RampImage();
  // u runs to 9.75 (the box edge of 20 voxels of 0.5 mm), v to 5.5.
  EXPECT_THROW(vrex::ComputeIntensityProfile(image, Path(image, { { 1.0, 1.0 }, { 12.0, 1.0 } }), 10),
               vrex::Exception);
  EXPECT_THROW(vrex::ComputeIntensityProfile(image, Path(image, { { 1.0, -1.0 }, { 2.0, 1.0 } }), 10),
               vrex::Exception);
  EXPECT_NO_THROW(vrex::ComputeIntensityProfile(image, Path(image, { { -0.2, 0.0 }, { 9.7, 5.4 } }), 10));
  EXPECT_THROW(vrex::ComputeIntensityProfile(image, Path(image, { { 1.0, 1.0 }, { 2.0, 1.0 } }), 1),
               vrex::Exception);
  EXPECT_THROW(vrex::ComputeIntensityProfile(image, Path(image, { { 1.0, 1.0 } }), 5), vrex::Exception);
  EXPECT_THROW(vrex::ComputeIntensityProfile(nullptr, Path(image, { { 1.0, 1.0 }, { 2.0, 1.0 } }), 5),
               vrex::Exception);
  EXPECT_THROW(vrex::ComputeIntensityProfile(image, nullptr, 5), vrex::Exception);
}
