/*
 * Checks how a world geometry turns into slices and time steps. A slice controller takes an input
 * geometry and a view direction, and Update builds its planes; after that its slider, or a point
 * in the world, selects the slice, and the renderer that owns the controller receives the plane.
 * Except in the original direction, slicing runs on a geometry aligned with the world's axes, so
 * several tests check that this geometry does not depend on the order in which voxels are stored.
 * The time controller is tested in the same way, by mapping time points to steps. Event counters
 * attached to the controllers show that a notification goes out once for a change and not for a
 * repeated value.
 */
#include "vrexBaseRenderer.h"
#include "vrexGeometry3D.h"
#include "vrexImage.h"
#include "vrexPlaneGeometry.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexArbitraryTimeGeometry.h"
#include "vrexDataNode.h"
#include "vrexRenderingManager.h"
#include "vrexStandaloneDataStorage.h"
#include "vrexSliceNavigationController.h"
#include "vrexTimeNavigationController.h"
#include "vrexRenderingTestImages.h"

#include <itkCommand.h>
#include <itkOrientImageFilter.h>

#include <cmath>

#include <gtest/gtest.h>

namespace
{
// Ties a view direction to the plane orientation it should produce and to the axis, 0 to 2, along
// which its slices are stacked.
struct NavigationOrientation
{
  vrex::SliceNavigationController::ViewDirection direction;
  vrex::PlaneGeometry::PlaneOrientation planeOrientation;
  unsigned int normalAxis;
};

// Original shares the axial orientation and axis 2 with Axial. The two differ in the geometry
// these refer to: the image's own, or the one aligned with the world.
const NavigationOrientation kNavigationOrientations[] = {
  { vrex::SliceNavigationController::Axial, vrex::PlaneGeometry::Axial, 2 },
  { vrex::SliceNavigationController::Sagittal, vrex::PlaneGeometry::Sagittal, 0 },
  { vrex::SliceNavigationController::Coronal, vrex::PlaneGeometry::Coronal, 1 },
  { vrex::SliceNavigationController::Original, vrex::PlaneGeometry::Axial, 2 },
};

// Counts the events of one type sent by an object.
template <class TEvent>
struct EventCounter
{
  explicit EventCounter(itk::Object* object)
    : m_Object(object)
  {
    auto command = itk::SimpleMemberCommand<EventCounter>::New();
    // The command stores the address of this counter, so the counter must stay where it is for as
    // long as it observes.
    command->SetCallbackFunction(this, &EventCounter::Count);
    m_Tag = object->AddObserver(TEvent(), command);
  }
  // Uses the plain pointer to the observed object, so the counter must be destroyed first. The
  // tests ensure this by declaring it after the controller.
  ~EventCounter() { m_Object->RemoveObserver(m_Tag); }
  void Count() { ++count; }
  int count = 0;

private:
  itk::Object* m_Object;
  unsigned long m_Tag;
};

TEST(vrexSliceNavigationController, StepsAndPlanesFollowTheGeometry)
{
  auto volume = vrex::test::Colin27();
  auto image = vrex::test::ToVrex(volume.GetPointer());
  for (const auto& orientation : kNavigationOrientations)
  {
    SCOPED_TRACE(::testing::Message() << "direction " << orientation.direction);
    // The rotated head is stepped through along the world's axes, or along
    // its own in the original direction.
    auto renderer = vrex::BaseRenderer::New("view");
    auto* controller = renderer->GetSliceNavigationController();
    controller->SetInputWorldTimeGeometry(image->GetTimeGeometry());
    controller->SetViewDirection(orientation.direction);
    // Created before Update, so the one event expected from Update is included in the count.
    EventCounter<vrex::GeometrySliceEvent> events(controller);
    controller->Update();
    ASSERT_NE(nullptr, controller->GetCurrentPlaneGeometry());
    const vrex::BaseGeometry::ConstPointer geometry = controller->GetCurrentPlaneGeometry()->GetReferenceGeometry();
    ASSERT_TRUE(geometry.IsNotNull());
    if (orientation.direction == vrex::SliceNavigationController::Original)
      EXPECT_EQ(image->GetGeometry(), geometry.GetPointer());
    else
    {
      // The aligned geometry is computed anew here, so its corners are compared by distance and
      // not by pointer as in the original direction.
      const auto aligned = vrex::SliceNavigationController::WorldAlignedGeometry(image->GetGeometry());
      for (int id = 0; id < 8; ++id)
        EXPECT_LT(aligned->GetCornerPoint(id).EuclideanDistanceTo(geometry->GetCornerPoint(id)), 1e-9);
    }
    // The original direction has one slice per voxel layer. Otherwise the extent is a
    // floating-point number and is rounded: 44.9999999 must give 45 slices, where a plain cast
    // would give 44.
    const unsigned int slices =
      orientation.direction == vrex::SliceNavigationController::Original
        ? volume->GetLargestPossibleRegion().GetSize()[orientation.normalAxis]
        : static_cast<unsigned int>(std::lround(geometry->GetExtent(orientation.normalAxis)));
    EXPECT_EQ(slices, controller->GetSlice()->GetSteps());
    // Update starts in the middle, rounded down: 45 slices start at position 22.
    EXPECT_EQ(slices / 2, controller->GetSlice()->GetPos());
    EXPECT_EQ(1, events.count);

    // First, an inner and last position. The loop ends on the last slice, and the event checks
    // after it rely on that.
    for (unsigned int pos : { 0u, 3u, slices - 1 })
    {
      controller->GetSlice()->SetPos(pos);
      auto expected = vrex::PlaneGeometry::New();
      expected->InitializeStandardPlane(geometry, orientation.planeOrientation, pos);
      // Moving the slider is enough: the controller passes the new plane on to the renderer it
      // belongs to.
      const vrex::PlaneGeometry* plane = renderer->GetCurrentWorldPlaneGeometry();
      ASSERT_NE(nullptr, plane);
      EXPECT_TRUE(vrex::PlaneGeometry::AreEqual(expected, plane));
      EXPECT_TRUE(plane->HasReferenceGeometry());
      EXPECT_EQ(geometry.GetPointer(), plane->GetReferenceGeometry());
      EXPECT_TRUE(vrex::PlaneGeometry::AreEqual(plane, controller->GetCurrentPlaneGeometry()));
    }
    // One event per change, none for a position that does not change.
    const int sent = events.count;
    const unsigned long time = renderer->GetCurrentWorldPlaneGeometryUpdateTime();
    // The slider already stands here, so neither an event nor a newer plane time may result.
    // Otherwise repeated requests would look like changes to whatever depends on them.
    controller->GetSlice()->SetPos(slices - 1);
    EXPECT_EQ(sent, events.count);
    EXPECT_EQ(time, renderer->GetCurrentWorldPlaneGeometryUpdateTime());
    controller->GetSlice()->Previous();
    EXPECT_EQ(sent + 1, events.count);
    EXPECT_GT(renderer->GetCurrentWorldPlaneGeometryUpdateTime(), time);
    // A position past the end is clamped to the last slice and not refused.
    controller->GetSlice()->SetPos(slices + 10);
    EXPECT_EQ(slices - 1, controller->GetSlice()->GetPos());
  }
}

TEST(vrexSliceNavigationController, SelectSliceByPoint)
{
  auto volume = vrex::test::Colin27();
  auto image = vrex::test::ToVrex(volume.GetPointer());
  const vrex::BaseGeometry* geometry = image->GetGeometry();
  for (const auto& orientation : kNavigationOrientations)
  {
    SCOPED_TRACE(::testing::Message() << "direction " << orientation.direction);
    auto controller = vrex::SliceNavigationController::New();
    controller->SetInputWorldTimeGeometry(image->GetTimeGeometry());
    controller->SetViewDirection(orientation.direction);
    controller->Update();
    // Attached after Update, so the count starts at 0 and the selection below accounts for the
    // single event.
    EventCounter<vrex::GeometrySliceEvent> events(controller);
    // A point a little off the centre of voxel (7, 9, 6) selects its slice:
    // in the original direction the voxel's own, otherwise the world-aligned
    // slice nearest to the point.
    vrex::Point3D world;
    geometry->IndexToWorld(vrex::Point3D(7.3, 9.4, 6.2), world);
    ASSERT_TRUE(controller->SelectSliceByPoint(world));
    // In the original direction the indices 7.3, 9.4 and 6.2 round to 7, 9 and 6, and the normal
    // axis picks one of them.
    unsigned int expected = orientation.normalAxis == 0 ? 7 : orientation.normalAxis == 1 ? 9 : 6;
    if (orientation.direction != vrex::SliceNavigationController::Original)
    {
      vrex::Point3D aligned;
      vrex::SliceNavigationController::WorldAlignedGeometry(geometry)->WorldToIndex(world, aligned);
      // Voxel centres lie on whole indices, so adding 0.5 and rounding down finds the nearest
      // slice: 6.2 becomes 6.7 and then 6, while 6.6 becomes 7.1 and then 7.
      expected = static_cast<unsigned int>(std::floor(aligned[orientation.normalAxis] + 0.5));
    }
    EXPECT_EQ(expected, controller->GetSlice()->GetPos());
    EXPECT_EQ(1, events.count);
    // The nearest slice can be at most half a slice distance away from the point.
    EXPECT_NEAR(0.0, controller->GetCurrentPlaneGeometry()->Distance(world), 0.5 * geometry->GetSpacing()[0]);
    // Outside the volume (and its world box): nothing changes.
    geometry->IndexToWorld(vrex::Point3D(-300, -300, -300), world);
    EXPECT_FALSE(controller->SelectSliceByPoint(world));
    EXPECT_EQ(1, events.count);
  }
}

// The volume's content stored in LPS voxel order (identity direction),
// reoriented by ITK.
vrex::test::ByteVolume::Pointer LpsStoredCopy(const vrex::test::ByteVolume* volume)
{
  auto orient = itk::OrientImageFilter<vrex::test::ByteVolume, vrex::test::ByteVolume>::New();
  orient->SetInput(volume);
  // Makes the filter read the current orientation from the image's direction matrix, so it does
  // not have to be given separately.
  orient->UseImageDirectionOn();
  // ITK's letters here name the side an axis starts from. Starting at right, anterior and inferior
  // means running towards left, posterior and superior, which is the LPS order with an identity
  // direction.
  orient->SetDesiredCoordinateOrientation(itk::SpatialOrientation::ITK_COORDINATE_ORIENTATION_RAI);
  orient->Update();
  // The output is converted to a smart pointer on return, which keeps it alive after the local
  // filter is gone.
  return orient->GetOutput();
}

// The same head stored with its voxels in RAS order (as the file holds it)
// and in LPS order (reoriented by ITK) gets one world-aligned geometry: the
// lattice of the LPS copy itself, with the same voxel centres.
TEST(vrexSliceNavigationController, WorldAlignedGeometryIsTheSameForEveryVoxelOrder)
{
  auto ras = vrex::test::Colin27(4, 0.0, 0.0, 0.0);
  auto lps = LpsStoredCopy(ras);
  // The comparison means something only if the two copies really run in opposite directions along
  // x, so this is checked first.
  ASSERT_NEAR(-1.0, ras->GetDirection()[0][0], 1e-9) << "the file is stored in RAS order";
  ASSERT_NEAR(1.0, lps->GetDirection()[0][0], 1e-9);

  auto rasImage = vrex::test::ToVrex(ras.GetPointer());
  auto lpsImage = vrex::test::ToVrex(lps.GetPointer());
  const vrex::BaseGeometry* lpsGeometry = lpsImage->GetGeometry();
  // A geometry that already lies along the world's axes is returned as the same object, not as an
  // equal copy.
  EXPECT_EQ(lpsGeometry, vrex::SliceNavigationController::WorldAlignedGeometry(lpsGeometry).GetPointer());
  const auto aligned = vrex::SliceNavigationController::WorldAlignedGeometry(rasImage->GetGeometry());
  ASSERT_TRUE(aligned.IsNotNull());
  EXPECT_TRUE(aligned->GetImageGeometry());
  const auto& m = aligned->GetIndexToWorldTransform()->GetMatrix();
  const auto& expected = lpsGeometry->GetIndexToWorldTransform()->GetMatrix();
  for (unsigned int r = 0; r < 3; ++r)
  {
    EXPECT_NEAR(lpsGeometry->GetOrigin()[r], aligned->GetOrigin()[r], 1e-6);
    // Bounds are stored as pairs of minimum and maximum, so 2 * r + 1 is the upper bound of axis
    // r: entries 1, 3 and 5.
    EXPECT_EQ(lpsGeometry->GetBounds()[2 * r + 1], aligned->GetBounds()[2 * r + 1]);
    for (unsigned int c = 0; c < 3; ++c)
      EXPECT_NEAR(expected[r][c], m[r][c], 1e-9);
  }
  // Both copies are sliced alike: the same plane for the same slice.
  for (const auto& orientation : kNavigationOrientations)
  {
    // The original direction follows each copy's own voxel axes, which run in opposite directions,
    // so its planes are not expected to agree.
    if (orientation.direction == vrex::SliceNavigationController::Original)
      continue;
    SCOPED_TRACE(::testing::Message() << "direction " << orientation.direction);
    vrex::PlaneGeometry::Pointer planes[2];
    int i = 0;
    for (const vrex::Image* image : { rasImage.GetPointer(), lpsImage.GetPointer() })
    {
      auto controller = vrex::SliceNavigationController::New();
      controller->SetInputWorldTimeGeometry(image->GetTimeGeometry());
      controller->SetViewDirection(orientation.direction);
      controller->Update();
      controller->GetSlice()->SetPos(5);
      // The smart pointer lets the plane outlive its controller, which ends with this pass of the
      // loop.
      planes[i++] = controller->CreatePlaneGeometry(5);
    }
    ASSERT_TRUE(planes[0].IsNotNull() && planes[1].IsNotNull());
    // Corners are compared by number, so planes that cover the same area but have a flipped axis
    // would fail.
    for (int id = 0; id < 8; ++id)
      EXPECT_LT(planes[0]->GetCornerPoint(id).EuclideanDistanceTo(planes[1]->GetCornerPoint(id)), 1e-6);
  }
}

// Two images of one box, stored in RAS and in LPS voxel order, give the
// same bounding geometry on the world's axes in whichever order the storage
// holds them (the image that holds the others decides only the lattice).
TEST(vrexSliceNavigationController, TheBoundingGeometryIsTheSameForEveryOrderOfTheImages)
{
  auto ras = vrex::test::Colin27(4, 0.0, 0.0, 0.0);
  auto lps = LpsStoredCopy(ras);
  vrex::Image::Pointer images[2] = { vrex::test::ToVrex(ras.GetPointer()), vrex::test::ToVrex(lps.GetPointer()) };

  vrex::TimeGeometry::Pointer bounding[2];
  for (int first = 0; first < 2; ++first)
  {
    auto storage = vrex::StandaloneDataStorage::New();
    // The first pass adds image 0 and then 1, the second 1 and then 0, so the two storages differ
    // only in order.
    for (int i : { first, 1 - first })
    {
      auto node = vrex::DataNode::New();
      node->SetData(images[i]);
      storage->Add(node);
    }
    bounding[first] = vrex::RenderingManager::ComputeBoundingGeometry(storage);
    ASSERT_TRUE(bounding[first].IsNotNull());
  }
  const vrex::BaseGeometry::Pointer a = bounding[0]->GetGeometryForTimeStep(0);
  const vrex::BaseGeometry::Pointer b = bounding[1]->GetGeometryForTimeStep(0);
  const auto& ma = a->GetIndexToWorldTransform()->GetMatrix();
  const auto& mb = b->GetIndexToWorldTransform()->GetMatrix();
  for (unsigned int r = 0; r < 3; ++r)
  {
    EXPECT_NEAR(ma[r][r], mb[r][r], 1e-9);
    // The sign matters: a negative entry would still lie on the world axis but run against it, as
    // the x axis of the RAS copy does.
    EXPECT_GT(ma[r][r], 0.0) << "along the world axis " << r;
    // Entries off the diagonal must be exactly 0. A tolerance would let a slightly tilted box pass
    // as aligned.
    for (unsigned int c = 0; c < 3; ++c)
      if (c != r)
        EXPECT_EQ(0.0, ma[r][c]);
    EXPECT_NEAR(a->GetOrigin()[r], b->GetOrigin()[r], 1e-6);
    EXPECT_EQ(a->GetBounds()[2 * r + 1], b->GetBounds()[2 * r + 1]);
  }
}

// An oblique geometry gets the world box around it on its finest spacing.
TEST(vrexSliceNavigationController, WorldAlignedGeometryOfAnObliqueImageHoldsIt)
{
  auto image = vrex::test::ToVrex(vrex::test::Colin27().GetPointer());
  const vrex::BaseGeometry* geometry = image->GetGeometry();
  const auto aligned = vrex::SliceNavigationController::WorldAlignedGeometry(geometry);
  ASSERT_TRUE(aligned.IsNotNull());
  // The smallest of the three spacings is expected on each axis of the aligned box, so the finest
  // detail of the oblique image is not stepped over.
  const double finest = std::min({ geometry->GetSpacing()[0], geometry->GetSpacing()[1], geometry->GetSpacing()[2] });
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    const vrex::Vector3D direction = aligned->GetAxisDirection(axis);
    // The axis direction has length 1, so a component of 1 along its own world axis leaves nothing
    // for the other two.
    EXPECT_NEAR(1.0, direction[axis], 1e-12);
    EXPECT_NEAR(finest, aligned->GetSpacing()[axis], 1e-12);
  }
  for (int id = 0; id < 8; ++id)
  {
    const vrex::Point3D corner = geometry->GetCornerPoint(id);
    vrex::Point3D index;
    aligned->WorldToIndex(corner, index);
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      // Whole indices are voxel centres, so a box of n voxels reaches from -0.5 to n - 0.5: with n
      // = 10, from -0.5 to 9.5. The small margin allows for rounding in the transforms.
      EXPECT_GE(index[axis], -0.5 - 1e-6);
      EXPECT_LE(index[axis], aligned->GetBounds()[2 * axis + 1] - 0.5 + 1e-6);
    }
  }
}

TEST(vrexSliceNavigationController, WithoutInputThereIsNoPlane)
{
  auto renderer = vrex::BaseRenderer::New("view");
  auto* controller = renderer->GetSliceNavigationController();
  // Update without an input geometry must cope: the slider keeps a single step, no plane reaches
  // the renderer, and selecting by point reports false.
  controller->Update();
  EXPECT_EQ(1u, controller->GetSlice()->GetSteps());
  EXPECT_EQ(nullptr, controller->GetCurrentPlaneGeometry());
  EXPECT_EQ(nullptr, renderer->GetCurrentWorldPlaneGeometry());
  EXPECT_FALSE(controller->SelectSliceByPoint(vrex::Point3D(0, 0, 0)));
}

TEST(vrexTimeNavigationController, ConvertsBetweenTimePointAndStepAtTheBounds)
{
  auto geometry = vrex::ProportionalTimeGeometry::New();
  geometry->Initialize(vrex::Geometry3D::New(), 4);
  geometry->SetFirstTimePoint(100);
  geometry->SetStepDuration(50); // steps [100,150) [150,200) [200,250) [250,300)
  auto controller = vrex::TimeNavigationController::New();
  EventCounter<vrex::TimeEvent> events(controller);
  controller->SetInputWorldTimeGeometry(geometry);
  EXPECT_EQ(4u, controller->GetTime()->GetSteps());

  struct Case
  {
    double timePoint;
    unsigned int step;
    double selected;
  };
  // A time point inside the bounds is kept as given, even between steps: 149.9 stays 149.9 in step
  // 0. The end point 300 still counts as inside and belongs to step 3. Beyond the bounds the start
  // of the nearest step is taken, so 1000 gives 250 and -5 gives 100.
  const Case cases[] = { { 0, 0, 100 },     { 100, 0, 100 }, { 149.9, 0, 149.9 }, { 150, 1, 150 },
                         { 299.5, 3, 299.5 }, { 300, 3, 300 }, { 1000, 3, 250 },    { -5, 0, 100 } };
  for (const Case& c : cases)
  {
    controller->SetSelectedTimePoint(c.timePoint);
    EXPECT_EQ(c.step, controller->GetSelectedTimeStep()) << c.timePoint;
    EXPECT_DOUBLE_EQ(c.selected, controller->GetSelectedTimePoint()) << c.timePoint;
  }
  const int sent = events.count;
  // The last case above left step 0 selected, so this is a change and sends one event. The time
  // point becomes the start of the step, 100 + 2 * 50 = 200.
  controller->SetSelectedTimeStep(2);
  EXPECT_DOUBLE_EQ(200, controller->GetSelectedTimePoint());
  EXPECT_EQ(sent + 1, events.count);
  controller->SetSelectedTimeStep(2);
  EXPECT_EQ(sent + 1, events.count);
  // Step 9 is clamped to the last one, 3, whose start is 100 + 3 * 50 = 250.
  controller->SetSelectedTimeStep(9);
  EXPECT_EQ(3u, controller->GetSelectedTimeStep());
  EXPECT_DOUBLE_EQ(250, controller->GetSelectedTimePoint());
  // Moving the slider directly must keep the time point in step as well: position 1 gives 100 + 50
  // = 150.
  controller->GetTime()->SetPos(1);
  EXPECT_DOUBLE_EQ(150, controller->GetSelectedTimePoint());
}
} // namespace
