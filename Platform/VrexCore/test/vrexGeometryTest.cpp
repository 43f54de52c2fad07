/*
 * Checks the geometry classes by comparing their index-to-world mapping with that of an ITK image
 * or with values worked out by hand. Grid, built afresh in each test that needs it, holds the ITK
 * image and the geometry with the same rotation, spacing and origin, so an expected point comes
 * from one and the tested point from the other. Tests of rounding, bounds and corners use a plain
 * geometry instead, where the numbers can be followed by hand. The plane and slice tests take a
 * point of the grid through IndexToWorld and then ask the plane for its distance or its position
 * in mm.
 */
#include "vrexGeometry3D.h"
#include "vrexPlaneGeometry.h"
#include "vrexSlicedGeometry3D.h"

#include "vrexException.h"

#include <itkAffineTransform.h>
#include <itkEuler3DTransform.h>
#include <itkImage.h>
#include <vtkLinearTransform.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
using ItkImage = itk::Image<float, 3>;

// A rotated, anisotropic ITK image grid and the same grid as a geometry.
struct Grid
{
  // The image is given no region and no pixels: ITK's point transforms need only its origin,
  // spacing and direction.
  ItkImage::Pointer image = ItkImage::New();
  vrex::Geometry3D::Pointer geometry = vrex::Geometry3D::New();

  Grid()
  {
    // Rotating about all three axes makes each world coordinate depend on each index, so a swapped
    // row and column or a spacing applied to the wrong side cannot go unnoticed.
    auto rotation = itk::Euler3DTransform<double>::New();
    rotation->SetRotation(0.3, -0.7, 1.1);
    ItkImage::DirectionType direction = rotation->GetMatrix();
    ItkImage::SpacingType spacing;
    spacing[0] = 0.7;
    spacing[1] = 1.3;
    spacing[2] = 2.5;
    ItkImage::PointType origin;
    origin[0] = -12.5;
    origin[1] = 3.25;
    origin[2] = 40.0;
    image->SetDirection(direction);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);

    // Column c is the world step of one index along axis c: the unit direction times that axis's
    // spacing. This is the same product ITK forms from its direction and spacing.
    itk::Matrix<double, 3, 3> matrix;
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        matrix[r][c] = direction[r][c] * spacing[c];
    // The origin is the world position of index (0, 0, 0), the centre of the first voxel, as in
    // ITK.
    geometry->SetIndexToWorldTransformByMatrix(matrix, vrex::Point3D(origin));
    const double bounds[6] = { 0, 20, 0, 30, 0, 10 };
    geometry->SetBounds(bounds);
    geometry->SetImageGeometry(true);
  }
};

// The fixed seed repeats the same indices on each run. The range of -5 to 35 goes past the bounds
// on each axis, so the mapping must hold outside the grid too and must not be clamped.
TEST(vrexGeometry, IndexToWorldEqualsItkOnRandomIndices)
{
  Grid grid;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-5, 35);
  for (int i = 0; i < 1000; ++i)
  {
    itk::ContinuousIndex<double, 3> index;
    for (unsigned int k = 0; k < 3; ++k)
      index[k] = coordinate(random);
    ItkImage::PointType expected;
    grid.image->TransformContinuousIndexToPhysicalPoint(index, expected);
    vrex::Point3D world;
    grid.geometry->IndexToWorld(vrex::Point3D(index[0], index[1], index[2]), world);
    for (unsigned int k = 0; k < 3; ++k)
      ASSERT_NEAR(expected[k], world[k], 1e-9);

    // ITK's return value only tells whether the point is in the image's region. It is ignored
    // here, as the image has none; the index is computed all the same.
    itk::ContinuousIndex<double, 3> expectedIndex;
    grid.image->TransformPhysicalPointToContinuousIndex(expected, expectedIndex);
    vrex::Point3D back;
    grid.geometry->WorldToIndex(world, back);
    for (unsigned int k = 0; k < 3; ++k)
    {
      // The way back is held against ITK's inverse and against the index the loop began with, so
      // an error shared by both directions would still show.
      ASSERT_NEAR(expectedIndex[k], back[k], 1e-9);
      ASSERT_NEAR(index[k], back[k], 1e-9);
    }
  }
}

// The geometry was given only a matrix, so the spacing has to be read from the column lengths:
// column 0 is 0.7 times a unit vector. That costs some rounding, hence the tolerance, while the
// origin is expected to come back as it was given.
TEST(vrexGeometry, SpacingOriginAndDirectionComeBack)
{
  Grid grid;
  const vrex::Vector3D spacing = grid.geometry->GetSpacing();
  for (unsigned int k = 0; k < 3; ++k)
  {
    EXPECT_NEAR(grid.image->GetSpacing()[k], spacing[k], 1e-12);
    EXPECT_DOUBLE_EQ(grid.image->GetOrigin()[k], grid.geometry->GetOrigin()[k]);
    const vrex::Vector3D axis = grid.geometry->GetAxisDirection(k);
    for (unsigned int r = 0; r < 3; ++r)
      EXPECT_NEAR(grid.image->GetDirection()[r][k], axis[r], 1e-12);
  }
  // Setting the spacing keeps the directions.
  grid.geometry->SetSpacing(vrex::Vector3D(2, 2, 2));
  EXPECT_NEAR(2.0, grid.geometry->GetSpacing()[1], 1e-12);
  for (unsigned int r = 0; r < 3; ++r)
    EXPECT_NEAR(grid.image->GetDirection()[r][1], grid.geometry->GetAxisDirection(1)[r], 1e-12);
  // A spacing of zero would flatten an axis and a negative one would mirror it; both are refused.
  EXPECT_THROW(grid.geometry->SetSpacing(vrex::Vector3D(1, 0, 1)), vrex::Exception);
  EXPECT_THROW(grid.geometry->SetSpacing(vrex::Vector3D(1, -1, 1)), vrex::Exception);
}

// Halves go towards the larger integer, as with floor(x + 0.5): -0.5 gives 0, where std::round
// would give -1, and 2.5 gives 3, where rounding to even would give 2. A new geometry maps world
// to index unchanged, so the inputs are the indices themselves.
TEST(vrexGeometry, VoxelIndexRoundsHalfUp)
{
  auto geometry = vrex::Geometry3D::New();
  const struct
  {
    double in;
    long out;
  } cases[] = { { 0.49, 0 }, { 0.5, 1 }, { -0.5, 0 }, { -0.51, -1 }, { 2.5, 3 }, { 2.4999, 2 } };
  for (const auto& c : cases)
  {
    itk::Index<3> index;
    geometry->WorldToIndex(vrex::Point3D(c.in, c.in, c.in), index);
    EXPECT_EQ(c.out, index[0]) << c.in;
  }
}

// One row of the table: bounds along z, a continuous index and whether it counts as inside. The
// bounds of x and y are the same for all rows, 0 to 20 and 0 to 30.
struct InsideCase
{
  const char* label;
  bool imageGeometry;
  double zMin, zMax;
  vrex::Point3D index;
  bool inside;
};

// An image geometry reaches from min - 0.5 to max - 0.5, edges included, so x runs from -0.5 to
// 19.5. A plain one runs from min to max. A flat image, with z from 0 to 0, still has half a voxel
// of thickness on both sides of its plane.
TEST(vrexGeometry, InsideTable)
{
  const std::vector<InsideCase> cases = {
    { "image: centre of first voxel", true, 0, 10, { 0, 0, 0 }, true },
    { "image: lower half-voxel edge", true, 0, 10, { -0.5, 0, 0 }, true },
    { "image: below the edge", true, 0, 10, { -0.51, 0, 0 }, false },
    { "image: upper half-voxel edge", true, 0, 10, { 19.5, 0, 9.5 }, true },
    { "image: beyond the last voxel", true, 0, 10, { 19.6, 0, 0 }, false },
    { "plain: bound itself", false, 0, 10, { 20, 30, 10 }, true },
    { "plain: below zero", false, 0, 10, { -0.1, 0, 0 }, false },
    { "2D image: on the plane", true, 0, 0, { 3, 3, 0 }, true },
    { "2D image: half a voxel off", true, 0, 0, { 3, 3, 0.5 }, true },
    { "2D image: further off", true, 0, 0, { 3, 3, -0.6 }, false },
  };
  for (const auto& c : cases)
  {
    auto geometry = vrex::Geometry3D::New();
    const double bounds[6] = { 0, 20, 0, 30, c.zMin, c.zMax };
    geometry->SetBounds(bounds);
    geometry->SetImageGeometry(c.imageGeometry);
    // With these values the edge indices map to whole world coordinates, x = -0.5 to 0 and x =
    // 19.5 to 40, so rounding in the mapping does not decide an edge case.
    geometry->SetSpacing(vrex::Vector3D(2, 3, 4));
    geometry->SetOrigin(vrex::Point3D(1, 1, 1));
    vrex::Point3D world;
    geometry->IndexToWorld(c.index, world);
    EXPECT_EQ(c.inside, geometry->IsInside(world)) << c.label;
    EXPECT_EQ(c.inside, geometry->IsIndexInside(c.index)) << c.label;
  }
}

// The y corners, for example, are -0.5 * 2 = -1 and 1.5 * 2 = 3. Corner 5 is binary 101, so x max,
// y min, z max: (3.5, -1, 7.5).
TEST(vrexGeometry, CornerPointsAndBoxes)
{
  auto geometry = vrex::Geometry3D::New();
  const double bounds[6] = { 0, 4, 0, 2, 0, 3 };
  geometry->SetBounds(bounds);
  geometry->SetSpacing(vrex::Vector3D(1, 2, 3));
  geometry->SetImageGeometry(true);
  // Bit 2: x max, bit 1: y max, bit 0: z max; image box [min - 0.5, max - 0.5].
  const vrex::Point3D expected[8] = { { -0.5, -1, -1.5 }, { -0.5, -1, 7.5 }, { -0.5, 3, -1.5 }, { -0.5, 3, 7.5 },
                                      { 3.5, -1, -1.5 },  { 3.5, -1, 7.5 },  { 3.5, 3, -1.5 },  { 3.5, 3, 7.5 } };
  for (int id = 0; id < 8; ++id)
    for (unsigned int k = 0; k < 3; ++k)
      EXPECT_NEAR(expected[id][k], geometry->GetCornerPoint(id)[k], 1e-12) << id;
  EXPECT_THROW(geometry->GetCornerPoint(8), vrex::Exception);
  // The box is ordered as the bounds are, min and max of x, then y, then z, so entry 5 is the
  // largest z.
  const auto world = geometry->GetWorldBoundingBox();
  EXPECT_NEAR(-0.5, world[0], 1e-12);
  EXPECT_NEAR(7.5, world[5], 1e-12);
  EXPECT_NEAR(1.5, geometry->GetCenter()[0], 1e-12);
  // The box measures 4 x 4 x 9 mm: the voxel counts 4, 2 and 3 times the spacings 1, 2 and 3.
  EXPECT_NEAR(std::sqrt(16.0 + 16.0 + 81.0), geometry->GetDiagonalLength(), 1e-12);
  EXPECT_EQ(3.0, geometry->GetExtent(2));
  EXPECT_EQ(9.0, geometry->GetExtentInMM(2));
}

// With a rotation and an offset the two orders give different points, so a mixed-up flag fails.
// Compose changes the geometry it is called on, which is why each order works on its own clone.
TEST(vrexGeometry, ComposeAfterAndBefore)
{
  Grid grid;
  auto transform = vrex::AffineTransform3D::New();
  auto rotation = itk::Euler3DTransform<double>::New();
  rotation->SetRotation(0.2, 0.1, -0.4);
  transform->SetMatrix(rotation->GetMatrix());
  vrex::AffineTransform3D::OutputVectorType offset;
  offset[0] = 5;
  offset[1] = -2;
  offset[2] = 1;
  transform->SetOffset(offset);

  const vrex::Point3D index(3, 4, 5);
  vrex::Point3D before;
  grid.geometry->IndexToWorld(index, before);

  auto after = grid.geometry->Clone();
  // With false the transform acts on the world point the geometry yields.
  after->Compose(transform, false);
  vrex::Point3D composed;
  after->IndexToWorld(index, composed);
  const auto expectedAfter = transform->TransformPoint(before);
  for (unsigned int k = 0; k < 3; ++k)
    EXPECT_NEAR(expectedAfter[k], composed[k], 1e-9);

  auto pre = grid.geometry->Clone();
  // With true the transform acts on the index before the geometry maps it.
  pre->Compose(transform, true);
  pre->IndexToWorld(index, composed);
  vrex::Point3D expectedPre;
  grid.geometry->IndexToWorld(vrex::Point3D(transform->TransformPoint(index)), expectedPre);
  for (unsigned int k = 0; k < 3; ++k)
    EXPECT_NEAR(expectedPre[k], composed[k], 1e-9);
}

TEST(vrexGeometry, VtkTransformIsInSync)
{
  Grid grid;
  // Moving the origin after construction shows that the VTK transform follows later changes and
  // not just the first setup.
  grid.geometry->SetOrigin(vrex::Point3D(1, 2, 3));
  const double index[3] = { 2, 7, 1 };
  double vtkWorld[3];
  grid.geometry->GetVtkTransform()->TransformPoint(index, vtkWorld);
  vrex::Point3D world;
  grid.geometry->IndexToWorld(vrex::Point3D(index[0], index[1], index[2]), world);
  for (unsigned int k = 0; k < 3; ++k)
    EXPECT_NEAR(world[k], vtkWorld[k], 1e-9);
}

TEST(vrexGeometry, CloneIsIndependentAndMTimeAdvances)
{
  Grid grid;
  auto clone = grid.geometry->Clone();
  EXPECT_TRUE(clone->GetImageGeometry());
  EXPECT_EQ(grid.geometry->GetBounds(), clone->GetBounds());
  const auto t0 = grid.geometry->GetMTime();
  clone->SetOrigin(vrex::Point3D(0, 0, 0));
  EXPECT_EQ(t0, grid.geometry->GetMTime());
  EXPECT_NE(grid.geometry->GetOrigin(), clone->GetOrigin());
  // The transform is changed directly, without a setter of the geometry, and the geometry's
  // modification time must still advance.
  grid.geometry->GetIndexToWorldTransform()->SetOffset(vrex::AffineTransform3D::OutputVectorType(1.0));
  EXPECT_GT(grid.geometry->GetMTime(), t0);
  EXPECT_TRUE(grid.geometry->IsValid());
  itk::Matrix<double, 3, 3> singular;
  singular.Fill(0);
  // Setting a singular matrix does not throw. It leaves the geometry invalid, and the error comes
  // when the inverse is needed, in WorldToIndex.
  clone->SetIndexToWorldTransformByMatrix(singular, vrex::Point3D(0, 0, 0));
  EXPECT_FALSE(clone->IsValid());
  vrex::Point3D index;
  EXPECT_THROW(clone->WorldToIndex(vrex::Point3D(1, 1, 1), index), vrex::Exception);
}

TEST(vrexPlaneGeometry, StandardPlanesOfARotatedReference)
{
  Grid grid;
  // a and b are the reference axes that become the plane's first and second axis, n is the one
  // across it. For Sagittal the plane's x runs along the reference's y and its y along z.
  const struct
  {
    vrex::PlaneGeometry::PlaneOrientation orientation;
    unsigned int a, b, n;
  } cases[] = { { vrex::PlaneGeometry::Axial, 0, 1, 2 },
                { vrex::PlaneGeometry::Sagittal, 1, 2, 0 },
                { vrex::PlaneGeometry::Coronal, 0, 2, 1 } };
  for (const auto& c : cases)
  {
    auto plane = vrex::PlaneGeometry::New();
    plane->InitializeStandardPlane(grid.geometry, c.orientation, 4);
    EXPECT_TRUE(plane->HasReferenceGeometry());
    EXPECT_TRUE(plane->IsValid());
    EXPECT_EQ(grid.geometry->GetExtent(c.a), plane->GetExtent(0));
    EXPECT_EQ(grid.geometry->GetExtent(c.b), plane->GetExtent(1));
    // The voxel centre (i, j) of slice 4 lies on the plane, at mm (i*sa, j*sb).
    vrex::Point3D refIndex;
    refIndex[c.a] = 3;
    refIndex[c.b] = 5;
    refIndex[c.n] = 4;
    vrex::Point3D world;
    grid.geometry->IndexToWorld(refIndex, world);
    EXPECT_NEAR(0.0, plane->SignedDistance(world), 1e-9);
    vrex::Point2D mm;
    EXPECT_TRUE(plane->Map(world, mm));
    // In the sagittal case the point lies at 3 * 1.3 = 3.9 mm and 5 * 2.5 = 12.5 mm.
    EXPECT_NEAR(3 * grid.geometry->GetSpacing()[c.a], mm[0], 1e-9);
    EXPECT_NEAR(5 * grid.geometry->GetSpacing()[c.b], mm[1], 1e-9);
    vrex::Point3D back;
    plane->Map(mm, back);
    EXPECT_NEAR(0.0, back.EuclideanDistanceTo(world), 1e-9);
    // One slice further lies one spacing away along the normal.
    refIndex[c.n] = 5;
    grid.geometry->IndexToWorld(refIndex, world);
    // The absolute value leaves open to which side the normal points.
    EXPECT_NEAR(grid.geometry->GetSpacing()[c.n], std::abs(plane->SignedDistance(world)), 1e-9);
    EXPECT_NEAR(0.0, plane->Distance(plane->ProjectPointOntoPlane(world)), 1e-9);
    vrex::Point2D index;
    plane->WorldToIndex(mm, index);
    EXPECT_NEAR(3.0, index[0], 1e-9);
  }
}

TEST(vrexPlaneGeometry, InitializePlaneAndMapOutside)
{
  auto plane = vrex::PlaneGeometry::New();
  // The normal has length 2 and must be normalised: the distance is 8 - 5 = 3, whereas the raw
  // normal would give 6.
  plane->InitializePlane(vrex::Point3D(0, 0, 5), vrex::Vector3D(0, 0, 2));
  EXPECT_NEAR(1.0, plane->GetNormal()[2], 1e-12);
  EXPECT_NEAR(3.0, plane->SignedDistance(vrex::Point3D(7, -3, 8)), 1e-12);
  vrex::Point2D mm;
  EXPECT_FALSE(plane->Map(vrex::Point3D(7, -3, 8), mm)); // outside the unit plane
  EXPECT_THROW(plane->InitializePlane(vrex::Point3D(0, 0, 0), vrex::Vector3D(0, 0, 0)), vrex::Exception);
}

TEST(vrexSlicedGeometry3D, SlicesAreEvenlySpacedPlanes)
{
  Grid grid;
  auto sliced = vrex::SlicedGeometry3D::New();
  sliced->InitializeFrom(grid.geometry);
  // The ten slices come from the z bounds of the grid, 0 to 10.
  ASSERT_EQ(10u, sliced->GetSlices());
  for (int s = 0; s < 10; ++s)
  {
    vrex::PlaneGeometry* plane = sliced->GetPlaneGeometry(s);
    ASSERT_NE(nullptr, plane);
    vrex::Point3D world;
    sliced->IndexToWorld(vrex::Point3D(2, 2, s), world);
    EXPECT_NEAR(0.0, plane->SignedDistance(world), 1e-9) << s;
  }
  // A slice number out of range gives a null pointer and does not throw, so callers have to check.
  EXPECT_EQ(nullptr, sliced->GetPlaneGeometry(10));
  EXPECT_EQ(nullptr, sliced->GetPlaneGeometry(-1));
}
} // namespace
