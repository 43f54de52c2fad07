/*
 * Checks where the extractor places the pixels of a slice and what they hold, against results
 * computed apart from it: ITK's extraction for standard planes, ITK's resampling for a tilted one,
 * and trigonometry for the footprint. A typical test converts an ITK volume with ToVrex, gives it
 * and a plane to an extractor, and calls Update before it reads output, spacing or clipped bounds.
 * The placement tests then compare the output geometry, the texture layout and the display's
 * clipping with one another. The last test calls Update with settings missing or out of range and
 * expects the exact messages.
 */
#include "vrexExtractSliceFilter.h"

#include "vrexException.h"
#include "vrexImageReadAccessor.h"
#include "vrexPlaneGeometry.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexSliceNavigationController.h"
#include "vrexRenderingTestImages.h"

#include <itkCastImageFilter.h>
#include <itkExtractImageFilter.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>

#include <vtkImageReslice.h>
#include <vtkMatrix4x4.h>
#include <vtkTransform.h>

#include <crgTestHelpers.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vrex::test::ByteVolume;

// Links a view direction to the image's index axes: output pixel (i, j) of slice s is the voxel
// with i on axisA, j on axisB and s on normalAxis.
struct Orientation
{
  vrex::SliceNavigationController::ViewDirection direction;
  unsigned int normalAxis;
  // In ascending order, as ITK keeps the remaining axes when it drops the normal one; if they were
  // swapped, the placement test would look up the transposed voxel.
  unsigned int axisA, axisB;
};

// For sagittal slice 5, index axis 0 is fixed, so output pixel (10, 20) is voxel (5, 10, 20).
const Orientation kOrientations[] = {
  { vrex::SliceNavigationController::Axial, 2, 0, 1 },
  { vrex::SliceNavigationController::Sagittal, 0, 1, 2 },
  { vrex::SliceNavigationController::Coronal, 1, 0, 2 },
};

// The standard plane of the direction through the image's own index axes.
vrex::PlaneGeometry::Pointer NavigatorPlane(const vrex::Image* image,
                                            vrex::SliceNavigationController::ViewDirection direction,
                                            unsigned int slice)
{
  // The two enumerations are mapped by name, not by value; a direction other than sagittal or
  // coronal ends up as axial.
  const vrex::PlaneGeometry::PlaneOrientation orientation =
    direction == vrex::SliceNavigationController::Sagittal  ? vrex::PlaneGeometry::Sagittal
    : direction == vrex::SliceNavigationController::Coronal ? vrex::PlaneGeometry::Coronal
                                                            : vrex::PlaneGeometry::Axial;
  auto plane = vrex::PlaneGeometry::New();
  plane->InitializeStandardPlane(image->GetGeometry(), orientation, slice);
  return plane;
}

// The slice of ITK's ExtractImageFilter (the normal axis collapsed).
itk::Image<unsigned char, 2>::Pointer ItkSlice(const ByteVolume* volume, unsigned int normalAxis, unsigned int slice)
{
  auto region = volume->GetLargestPossibleRegion();
  auto size = region.GetSize();
  auto index = region.GetIndex();
  // A size of 0 tells ITK's extraction to drop this axis, and the start index on the same axis
  // then picks the slice. A size of 1 would not reduce the dimension from 3 to 2.
  size[normalAxis] = 0;
  index[normalAxis] = slice;
  region.SetSize(size);
  region.SetIndex(index);
  auto extract = itk::ExtractImageFilter<ByteVolume, itk::Image<unsigned char, 2>>::New();
  extract->SetInput(volume);
  extract->SetExtractionRegion(region);
  // ITK wants to be told what becomes of the 3 x 3 direction matrix when an axis is dropped, and
  // Update throws without a choice. The choice affects the 2D geometry alone; the comparison uses
  // just the pixels.
  extract->SetDirectionCollapseToSubmatrix();
  extract->Update();
  return extract->GetOutput();
}

// Output pixel (i, j) of a one-slice output.
template <class T>
T OutputPixel(const vrex::Image* output, unsigned int i, unsigned int j)
{
  vrex::ImageReadAccessor accessor(output);
  // Rows are stored one after the other with x running fastest. The cast is unchecked, so T has to
  // be the pixel type of the output.
  return static_cast<const T*>(accessor.GetData())[j * output->GetDimension(0) + i];
}

// Compares whole slices pixel by pixel. A navigator plane runs through voxel centres, where
// interpolating must give back the voxel itself, so the same exact equality is demanded whatever
// the interpolation mode.
void ExpectSameSlices(const ByteVolume* volume, int interpolation)
{
  auto image = vrex::test::ToVrex(volume);
  for (const auto& orientation : kOrientations)
  {
    const unsigned int slices = volume->GetLargestPossibleRegion().GetSize()[orientation.normalAxis];
    // The first and last slices lie at the border of the volume, where a small rounding error
    // could push the sampled plane outside it and blank the slice; the middle one is the ordinary
    // case.
    for (unsigned int slice : { 0u, slices / 2, slices - 1 })
    {
      SCOPED_TRACE(::testing::Message() << "normal axis " << orientation.normalAxis << ", slice " << slice
                                        << ", interpolation " << interpolation);
      // A new extractor for each slice, so that no result can be left over from the slice before.
      auto extractor = vrex::ExtractSliceFilter::New();
      extractor->SetInput(image);
      extractor->SetWorldGeometry(NavigatorPlane(image, orientation.direction, slice));
      extractor->SetInterpolationMode(interpolation);
      extractor->Update();
      const vrex::Image* output = extractor->GetOutput();
      auto reference = ItkSlice(volume, orientation.normalAxis, slice);
      const auto size = reference->GetLargestPossibleRegion().GetSize();
      // These must stop the function, not just report: the loops below run over the reference's
      // size and would read beyond the output's buffer if that were smaller.
      ASSERT_EQ(size[0], output->GetDimension(0));
      ASSERT_EQ(size[1], output->GetDimension(1));
      ASSERT_EQ(3u, output->GetDimension());
      ASSERT_EQ(1u, output->GetDimension(2));
      vrex::ImageReadAccessor accessor(output);
      const auto* pixels = static_cast<const unsigned char*>(accessor.GetData());
      // Differences are counted rather than expected one by one, so a misplaced slice gives one
      // failure with a number instead of thousands of messages.
      std::size_t differing = 0;
      for (unsigned int j = 0; j < size[1]; ++j)
        for (unsigned int i = 0; i < size[0]; ++i)
        {
          itk::Index<2> index{ { i, j } };
          differing += pixels[j * size[0] + i] != reference->GetPixel(index);
        }
      EXPECT_EQ(0u, differing);
    }
  }
}

// Runs both interpolation modes, as a shift by a fraction of a voxel that nearest neighbour hides
// would change the linear result.
TEST(vrexExtractSliceFilter, StandardPlanesEqualItkSlicesOfTheBrainVolume)
{
  auto volume = vrex::test::BrainProtonDensity();
  ExpectSameSlices(volume, 0);
  ExpectSameSlices(volume, 1);
}

// The slices must follow the volume's index axes rather than the world axes, or a pixel would mix
// several voxels and the equality would fail.
TEST(vrexExtractSliceFilter, StandardPlanesEqualItkSlicesOfTheRotatedHead)
{
  auto volume = vrex::test::Colin27();
  ExpectSameSlices(volume, 0);
  ExpectSameSlices(volume, 1);
}

// A plane through the volume centre, tilted by 30 degrees about x.
vrex::PlaneGeometry::Pointer ObliquePlane(const vrex::Image* image)
{
  auto plane = vrex::PlaneGeometry::New();
  const double angle = 30.0 * M_PI / 180.0;
  // This is the z axis turned about x: (0, -0.5, 0.866) for 30 degrees. A plane through the centre
  // is sure to cut the volume.
  plane->InitializePlane(image->GetGeometry()->GetCenter(), vrex::Vector3D(0, -std::sin(angle), std::cos(angle)));
  return plane;
}

// The ITK grid is copied from the extractor's own output geometry, so this test judges the values
// at the places the output claims, not the choice of those places.
TEST(vrexExtractSliceFilter, ObliquePlaneEqualsItkResamplingOnTheOutputGrid)
{
  using FloatVolume = itk::Image<float, 3>;
  // In float, since an interpolated value stored as a byte would be rounded and would hide errors
  // smaller than one grey level.
  auto cast = itk::CastImageFilter<ByteVolume, FloatVolume>::New();
  cast->SetInput(vrex::test::Colin27(4, 0.0, 0.0, 0.0));
  cast->Update();
  FloatVolume::Pointer volume = cast->GetOutput();
  auto image = vrex::test::ToVrex(volume.GetPointer());

  auto extractor = vrex::ExtractSliceFilter::New();
  extractor->SetInput(image);
  extractor->SetWorldGeometry(ObliquePlane(image));
  extractor->SetInterpolationMode(1);
  extractor->Update();
  const vrex::Image* output = extractor->GetOutput();
  const vrex::BaseGeometry* geometry = output->GetGeometry();

  // No transform is set, and ITK's default is the identity, so the grid points given below are
  // sampled in the volume as they are.
  auto resample = itk::ResampleImageFilter<FloatVolume, FloatVolume>::New();
  resample->SetInput(volume);
  resample->SetInterpolator(itk::LinearInterpolateImageFunction<FloatVolume>::New());
  resample->SetDefaultPixelValue(0);
  // One pixel deep, because the output is a single slice but the filter works on 3D images.
  FloatVolume::SizeType size{ { output->GetDimension(0), output->GetDimension(1), 1 } };
  FloatVolume::PointType origin;
  FloatVolume::SpacingType spacing;
  FloatVolume::DirectionType direction;
  const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  for (unsigned int r = 0; r < 3; ++r)
  {
    origin[r] = geometry->GetOrigin()[r];
    spacing[r] = geometry->GetSpacing()[r];
    // The columns of the matrix are the axes multiplied by the spacing, while ITK wants the bare
    // directions and the spacing apart. With a spacing of 2, a column (0, 1.732, 1) becomes (0,
    // 0.866, 0.5).
    for (unsigned int c = 0; c < 3; ++c)
      direction[r][c] = matrix[r][c] / geometry->GetSpacing()[c];
  }
  resample->SetSize(size);
  resample->SetOutputOrigin(origin);
  resample->SetOutputSpacing(spacing);
  resample->SetOutputDirection(direction);
  resample->Update();
  auto reference = resample->GetOutput();

  std::size_t compared = 0;
  for (unsigned int j = 0; j < size[1]; ++j)
    for (unsigned int i = 0; i < size[0]; ++i)
    {
      vrex::Point3D world;
      geometry->IndexToWorld(vrex::Point3D(i, j, 0), world);
      FloatVolume::PointType point;
      point.CastFrom(world);
      itk::ContinuousIndex<double, 3> index;
      volume->TransformPhysicalPointToContinuousIndex(point, index);
      bool inside = true;
      // Limits the comparison to points between voxel centres: for 40 voxels that is index 0 to
      // 39. Farther out a neighbour is missing, and the value would depend on each library's rule
      // for the border.
      for (unsigned int k = 0; k < 3; ++k)
        inside = inside && index[k] >= 0 && index[k] <= volume->GetLargestPossibleRegion().GetSize()[k] - 1;
      if (!inside)
        continue;
      const float expected = reference->GetPixel({ { i, j, 0 } });
      // The tolerance grows with the value, as float rounding does: about 0.003 at a grey of 200.
      EXPECT_NEAR(expected, OutputPixel<float>(output, i, j), 1e-3f + 1e-5f * std::abs(expected))
        << "pixel " << i << ", " << j;
      ++compared;
    }
  // Without this a plane that misses the volume would skip every pixel and still pass. A 300 x 100
  // output needs more than 10000 compared pixels.
  EXPECT_GT(compared, size[0] * size[1] / 3);
}

// The evaluation display's clipping bounds, computed as it does: the
// image's corners in the plane's index frame, the edges' cuts with z = 0,
// scaled to millimetres and rounded to slice pixels. The far bounds of a
// navigator plane are integers in exact arithmetic; a rounding error below
// them would drop the last pixel row, so the rounding takes a little slack
// (as the extractor's own lattice does).
void DisplayClippingBounds(const vrex::BaseGeometry* image,
                           const vrex::PlaneGeometry* plane,
                           const double* pixelSpacing,
                           int out[4])
{
  auto box = image->GetBoundingBox();
  double b[6];
  for (int k = 0; k < 6; ++k)
    b[k] = box[k];
  // Corners 0 to 3 go round the low x face and 4 to 7 round the high one in the same order, so
  // corner k + 4 faces corner k. The edge table below relies on this numbering.
  const double corners[8][3] = { { b[0], b[2], b[4] }, { b[0], b[2], b[5] }, { b[0], b[3], b[5] },
                                 { b[0], b[3], b[4] }, { b[1], b[2], b[4] }, { b[1], b[2], b[5] },
                                 { b[1], b[3], b[5] }, { b[1], b[3], b[4] } };
  auto transform = vtkSmartPointer<vtkTransform>::New();
  transform->Identity();
  // With pre-multiplication the transform added last acts first: a corner goes from image index to
  // world, then from world to the plane's index frame. In the other order the result would be
  // meaningless.
  transform->PreMultiply();
  transform->Concatenate(plane->GetVtkTransform()->GetLinearInverse());
  transform->Concatenate(image->GetVtkTransform());
  double p[8][3];
  for (int k = 0; k < 8; ++k)
    transform->TransformPoint(corners[k], p[k]);
  const int edges[12][2] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 }, { 0, 4 }, { 1, 5 },
                             { 2, 6 }, { 3, 7 }, { 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 4 } };
  // Inverted start values, so the first cut replaces them all. They remain if no edge crosses the
  // plane, hence the plane has to cut the box.
  double xmin = 1e7, ymin = 1e7, xmax = -1e7, ymax = -1e7;
  for (const auto& e : edges)
  {
    const double* a = p[e[0]];
    const double* c = p[e[1]];
    // An edge counts if its ends lie on different sides of the plane or one end is on it. An edge
    // within the plane has equal heights and is left out, which also keeps the division below from
    // dividing by zero.
    if (a[2] != c[2] && a[2] * c[2] <= 0)
    {
      // The point of the edge at height 0. From x = 0 at height -1 to x = 4 at height 3, it is (0
      // * 3 - 4 * -1) / (3 + 1) = 1, a quarter of the way.
      const double x = (a[0] * c[2] - c[0] * a[2]) / (c[2] - a[2]);
      const double y = (a[1] * c[2] - c[1] * a[2]) / (c[2] - a[2]);
      xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
  }
  const auto ps = plane->GetSpacing();
  xmin *= ps[0], xmax *= ps[0], ymin *= ps[1], ymax *= ps[1];
  const double slack = 1e-7;
  // The cast cuts off the fraction. A bound of 9.5 pixels that comes out as 9.499999999999 would
  // give 9 without the slack, and gives 10 with it.
  out[0] = static_cast<int>(xmin / pixelSpacing[0] + 0.5 + slack);
  out[1] = static_cast<int>(xmax / pixelSpacing[0] + 0.5 + slack);
  out[2] = static_cast<int>(ymin / pixelSpacing[1] + 0.5 + slack);
  out[3] = static_cast<int>(ymax / pixelSpacing[1] + 0.5 + slack);
}

// The centre (world) of texture pixel (i, j) when the output is laid as a
// texture on the clipped plane bounds, shifted by half a pixel and placed
// with the reslice axes.
vrex::Point3D TexturePixelCentre(vrex::ExtractSliceFilter* extractor, unsigned int i, unsigned int j)
{
  double bounds[6];
  extractor->GetClippedPlaneBounds(bounds);
  const double* s = extractor->GetOutputSpacing();
  const auto* output = extractor->GetOutput();
  const double width = (bounds[1] - bounds[0]) / output->GetDimension(0);
  const double height = (bounds[3] - bounds[2]) / output->GetDimension(1);
  // For bounds of 0 to 20 mm, 10 pixels and a spacing of 2, pixel 3 lies at 0 - 1 + 3.5 * 2 = 6
  // mm, which is 3 spacings from the start. The half pixels cancel as long as the width equals the
  // spacing.
  const double local[4] = { bounds[0] - 0.5 * s[0] + (i + 0.5) * width, bounds[2] - 0.5 * s[1] + (j + 0.5) * height,
                            0.0, 1.0 };
  double world[4];
  // The reslice axes lead from the plane's millimetres to the world. The fourth coordinate of 1
  // makes their translation count.
  extractor->GetReslicer()->GetResliceAxes()->MultiplyPoint(local, world);
  return vrex::Point3D(world[0], world[1], world[2]);
}

// A half-pixel shift between geometry, texture and clipping would leave the pixel values
// untouched, so each is checked here against the voxel centres.
TEST(vrexExtractSliceFilter, PlacementOfTheOutputLattice)
{
  auto volume = vrex::test::Colin27();
  auto image = vrex::test::ToVrex(volume.GetPointer());
  const vrex::BaseGeometry* imageGeometry = image->GetGeometry();
  for (const auto& orientation : kOrientations)
  {
    SCOPED_TRACE(::testing::Message() << "normal axis " << orientation.normalAxis);
    const unsigned int slice = 5;
    auto plane = NavigatorPlane(image, orientation.direction, slice);
    auto extractor = vrex::ExtractSliceFilter::New();
    extractor->SetInput(image);
    extractor->SetWorldGeometry(plane);
    extractor->Update();
    const vrex::Image* output = extractor->GetOutput();
    const unsigned int nx = output->GetDimension(0), ny = output->GetDimension(1);
    // An offset shows at the first pixel already, while an error in the spacing grows along the
    // row and shows best at the last.
    for (unsigned int j : { 0u, ny / 3, ny - 1 })
      for (unsigned int i : { 0u, nx / 2, nx - 1 })
      {
        vrex::Point3D world, index;
        output->GetGeometry()->IndexToWorld(vrex::Point3D(i, j, 0), world);
        imageGeometry->WorldToIndex(world, index);
        // (d) the voxel centre of (i, j) in the plane's axes and (a) its value.
        EXPECT_NEAR(i, index[orientation.axisA], 1e-9);
        EXPECT_NEAR(j, index[orientation.axisB], 1e-9);
        EXPECT_NEAR(slice, index[orientation.normalAxis], 1e-9);
        ByteVolume::IndexType voxel;
        voxel[orientation.axisA] = i, voxel[orientation.axisB] = j, voxel[orientation.normalAxis] = slice;
        EXPECT_EQ(volume->GetPixel(voxel), OutputPixel<unsigned char>(output, i, j));
        // (b) the texture pixel is centred over that point.
        const vrex::Point3D centre = TexturePixelCentre(extractor, i, j);
        EXPECT_LT(centre.EuclideanDistanceTo(world), 1e-9);
      }
    // (c) the display's clipping bounds select exactly the output pixels.
    int clip[4];
    // One pixel too few here would cut off the last row or column on the display, one too many
    // would go beyond the output.
    DisplayClippingBounds(imageGeometry, plane, extractor->GetOutputSpacing(), clip);
    EXPECT_EQ(0, clip[0]);
    EXPECT_EQ(int(nx), clip[1]);
    EXPECT_EQ(0, clip[2]);
    EXPECT_EQ(int(ny), clip[3]);
    // The clipped plane bounds are the full footprint.
    double bounds[6];
    ASSERT_TRUE(extractor->GetClippedPlaneBounds(bounds));
    const double* s = extractor->GetOutputSpacing();
    // For a navigator plane the bounds are millimetres from the edge of the first pixel, so the
    // far ones are the pixel count times the spacing.
    EXPECT_NEAR(0.0, bounds[0], 1e-9);
    EXPECT_NEAR(nx * s[0], bounds[1], 1e-9);
    EXPECT_NEAR(0.0, bounds[2], 1e-9);
    EXPECT_NEAR(ny * s[1], bounds[3], 1e-9);
    EXPECT_NEAR(volume->GetSpacing()[orientation.axisA], s[0], 1e-12);
  }
}

TEST(vrexExtractSliceFilter, ObliqueFootprintIsTheBoundingRectangleOfTheCut)
{
  // An axis-aligned 40 x 30 x 20 box of 1 mm voxels; the plane through its
  // centre, tilted by 30 degrees about x, cuts it in a rectangle: the full x
  // range, and along the plane's y axis (0, cos 30, sin 30) up to
  // min(15 / cos 30, 10 / sin 30) on either side.
  using Volume = itk::Image<short, 3>;
  auto volume = Volume::New();
  Volume::SizeType size{ { 40, 30, 20 } };
  volume->SetRegions(size);
  volume->Allocate(true);
  auto image = vrex::test::ToVrex(volume.GetPointer());
  auto plane = ObliquePlane(image);
  auto extractor = vrex::ExtractSliceFilter::New();
  extractor->SetInput(image);
  extractor->SetWorldGeometry(plane);
  extractor->Update();
  double bounds[6];
  ASSERT_TRUE(extractor->GetClippedPlaneBounds(bounds));
  const double* s = extractor->GetOutputSpacing();
  const double angle = 30.0 * M_PI / 180.0;
  // 15 / cos 30 is 17.32 and 10 / sin 30 is 20, so the plane leaves through the y faces first and
  // half is 17.32.
  const double half = std::min(15.0 / std::cos(angle), 10.0 / std::sin(angle));
  // In millimetres from the plane's centre, unlike the bounds of a navigator plane, which start at
  // 0.
  const double analytic[4] = { -20.0, 20.0, -half, half };
  for (int k = 0; k < 4; ++k)
  {
    // k / 2 is 0 for the two x bounds and 1 for the two y bounds.
    const double spacing = s[k / 2];
    EXPECT_NEAR(analytic[k], bounds[k], 0.5 * spacing + 1e-9) << k;
    // The bounds snap to whole multiples of the spacing: at a spacing of 1, -17.32 becomes
    // floor(-16.82) = -17 and 17.32 becomes 17. This is why the line above allows half a pixel.
    EXPECT_DOUBLE_EQ(std::floor(analytic[k] / spacing + 0.5) * spacing, bounds[k]) << k;
  }
  // (a) and (b) hold off the axes too: the output geometry and the texture
  // layout agree on every pixel centre, and each lies in the plane.
  const auto* output = extractor->GetOutput();
  for (unsigned int j : { 0u, output->GetDimension(1) - 1 })
    for (unsigned int i : { 0u, output->GetDimension(0) / 2 })
    {
      vrex::Point3D world;
      output->GetGeometry()->IndexToWorld(vrex::Point3D(i, j, 0), world);
      EXPECT_LT(TexturePixelCentre(extractor, i, j).EuclideanDistanceTo(world), 1e-9);
      EXPECT_NEAR(0.0, plane->SignedDistance(world), 1e-9);
    }

  // A plane beside the volume misses it.
  auto beside = vrex::PlaneGeometry::New();
  // The same extractor is used again on purpose: the bounds of the earlier cut must not survive,
  // and a miss is told by the false return, not by an exception.
  beside->InitializePlane(vrex::Point3D(0, 0, 50), vrex::Vector3D(0, 0, 1));
  extractor->SetWorldGeometry(beside);
  extractor->Update();
  EXPECT_FALSE(extractor->GetClippedPlaneBounds(bounds));
}

TEST(vrexExtractSliceFilter, ResampleByGeometryUsesThePlaneBoundsAndSpacing)
{
  auto volume = vrex::test::BrainProtonDensity();
  auto image = vrex::test::ToVrex(volume.GetPointer());
  auto plane = NavigatorPlane(image, vrex::SliceNavigationController::Axial, 1)->Clone();
  vrex::Vector3D spacing = plane->GetSpacing();
  spacing[0] *= 2;
  plane->SetSpacing(spacing);
  auto extractor = vrex::ExtractSliceFilter::New();
  extractor->SetInput(image);
  extractor->SetWorldGeometry(plane);
  // The grid is now taken from the plane, so the doubled x spacing has to show in the output's
  // spacing and its extent in the pixel count.
  extractor->SetInPlaneResampleExtentByGeometry(true);
  extractor->Update();
  EXPECT_EQ(2.0, extractor->GetOutputSpacing()[0]);
  EXPECT_EQ(static_cast<unsigned int>(plane->GetExtent(0)), extractor->GetOutput()->GetDimension(0));
  // Pixel i holds voxel 2i of the row.
  EXPECT_EQ(volume->GetPixel({ { 20, 7, 1 } }), OutputPixel<unsigned char>(extractor->GetOutput(), 10, 7));
}

TEST(vrexExtractSliceFilter, MoreSlicesAlongTheNormal)
{
  auto volume = vrex::test::BrainProtonDensity();
  auto image = vrex::test::ToVrex(volume.GetPointer());
  auto extractor = vrex::ExtractSliceFilter::New();
  extractor->SetInput(image);
  extractor->SetWorldGeometry(NavigatorPlane(image, vrex::SliceNavigationController::Axial, 0));
  extractor->SetOutputDimensionality(3);
  extractor->SetOutputSpacingZDirection(1.0);
  // Both ends are included, so 0 to 2 gives three slices: the plane's own slice 0 and the next two
  // along the normal.
  extractor->SetOutputExtentZDirection(0, 2);
  extractor->Update();
  const vrex::Image* output = extractor->GetOutput();
  ASSERT_EQ(3u, output->GetDimension(2));
  vrex::ImageReadAccessor accessor(output);
  const auto* pixels = static_cast<const unsigned char*>(accessor.GetData());
  const unsigned int nx = output->GetDimension(0), ny = output->GetDimension(1);
  for (unsigned int z = 0; z < 3; ++z)
    EXPECT_EQ(volume->GetPixel({ { 90, 100, z } }), pixels[(z * ny + 100) * nx + 90]);
}

TEST(vrexExtractSliceFilter, ErrorsKeepThePreviousOutput)
{
  auto volume = vrex::test::BrainProtonDensity();
  auto image = vrex::test::ToVrex(volume.GetPointer());
  auto extractor = vrex::ExtractSliceFilter::New();
  // The settings are checked in the order input, plane, time step, so adding one at a time brings
  // up the next message.
  EXPECT_EQ("Cannot extract a slice: no input image is set.",
            crg::testing::thrownDescription<vrex::Exception>([&] { extractor->Update(); }));
  extractor->SetInput(image);
  EXPECT_EQ("Cannot extract a slice: no world plane geometry is set.",
            crg::testing::thrownDescription<vrex::Exception>([&] { extractor->Update(); }));
  extractor->SetWorldGeometry(NavigatorPlane(image, vrex::SliceNavigationController::Axial, 2));
  extractor->Update();
  // Copied before the failing call, as the later read asks the extractor for its output again.
  const unsigned char before = OutputPixel<unsigned char>(extractor->GetOutput(), 90, 100);
  // Time steps count from 0, so 1 is the first invalid one for an image with a single step.
  extractor->SetTimeStep(1);
  EXPECT_EQ("Cannot extract a slice at time step 1: the image has 1 time steps.",
            crg::testing::thrownDescription<vrex::Exception>([&] { extractor->Update(); }));
  EXPECT_EQ(before, OutputPixel<unsigned char>(extractor->GetOutput(), 90, 100));
  // Makes sure that the kept value is the real voxel; two equal reads of a blank output would pass
  // the line above too.
  EXPECT_EQ(volume->GetPixel({ { 90, 100, 2 } }), before);
}
} // namespace
