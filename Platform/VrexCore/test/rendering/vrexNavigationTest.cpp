#include "vrexBaseRenderer.h"
#include "vrexGeometry3D.h"
#include "vrexImage.h"
#include "vrexPlaneGeometry.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexArbitraryTimeGeometry.h"
#include "vrexSliceNavigationController.h"
#include "vrexTimeNavigationController.h"
#include "vrexRenderingTestImages.h"

#include <itkCommand.h>

#include <gtest/gtest.h>

namespace
{
struct NavigationOrientation
{
  vrex::SliceNavigationController::ViewDirection direction;
  vrex::PlaneGeometry::PlaneOrientation planeOrientation;
  unsigned int normalAxis;
};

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
    command->SetCallbackFunction(this, &EventCounter::Count);
    m_Tag = object->AddObserver(TEvent(), command);
  }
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
  const vrex::BaseGeometry* geometry = image->GetGeometry();
  for (const auto& orientation : kNavigationOrientations)
  {
    SCOPED_TRACE(::testing::Message() << "direction " << orientation.direction);
    auto renderer = vrex::BaseRenderer::New("view");
    auto* controller = renderer->GetSliceNavigationController();
    controller->SetInputWorldTimeGeometry(image->GetTimeGeometry());
    controller->SetViewDirection(orientation.direction);
    EventCounter<vrex::GeometrySliceEvent> events(controller);
    controller->Update();
    const unsigned int slices = volume->GetLargestPossibleRegion().GetSize()[orientation.normalAxis];
    EXPECT_EQ(slices, controller->GetSlice()->GetSteps());
    EXPECT_EQ(slices / 2, controller->GetSlice()->GetPos());
    EXPECT_EQ(1, events.count);

    for (unsigned int pos : { 0u, 3u, slices - 1 })
    {
      controller->GetSlice()->SetPos(pos);
      auto expected = vrex::PlaneGeometry::New();
      expected->InitializeStandardPlane(geometry, orientation.planeOrientation, pos);
      const vrex::PlaneGeometry* plane = renderer->GetCurrentWorldPlaneGeometry();
      ASSERT_NE(nullptr, plane);
      EXPECT_TRUE(vrex::PlaneGeometry::AreEqual(expected, plane));
      EXPECT_TRUE(plane->HasReferenceGeometry());
      EXPECT_EQ(geometry, plane->GetReferenceGeometry());
      EXPECT_TRUE(vrex::PlaneGeometry::AreEqual(plane, controller->GetCurrentPlaneGeometry()));
    }
    // One event per change, none for a position that does not change.
    const int sent = events.count;
    const unsigned long time = renderer->GetCurrentWorldPlaneGeometryUpdateTime();
    controller->GetSlice()->SetPos(slices - 1);
    EXPECT_EQ(sent, events.count);
    EXPECT_EQ(time, renderer->GetCurrentWorldPlaneGeometryUpdateTime());
    controller->GetSlice()->Previous();
    EXPECT_EQ(sent + 1, events.count);
    EXPECT_GT(renderer->GetCurrentWorldPlaneGeometryUpdateTime(), time);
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
    auto controller = vrex::SliceNavigationController::New();
    controller->SetInputWorldTimeGeometry(image->GetTimeGeometry());
    controller->SetViewDirection(orientation.direction);
    controller->Update();
    EventCounter<vrex::GeometrySliceEvent> events(controller);
    // A point a little off the centre of voxel (7, 9, 6) selects its slice.
    vrex::Point3D world;
    geometry->IndexToWorld(vrex::Point3D(7.3, 9.4, 6.2), world);
    ASSERT_TRUE(controller->SelectSliceByPoint(world));
    const unsigned int expected[3] = { 7, 9, 6 };
    EXPECT_EQ(expected[orientation.normalAxis], controller->GetSlice()->GetPos());
    EXPECT_EQ(1, events.count);
    EXPECT_NEAR(0.0, controller->GetCurrentPlaneGeometry()->Distance(world), 0.5 * geometry->GetSpacing()[0]);
    // Outside the volume: nothing changes.
    geometry->IndexToWorld(vrex::Point3D(-3, -3, -3), world);
    EXPECT_FALSE(controller->SelectSliceByPoint(world));
    EXPECT_EQ(1, events.count);
  }
}

TEST(vrexSliceNavigationController, WithoutInputThereIsNoPlane)
{
  auto renderer = vrex::BaseRenderer::New("view");
  auto* controller = renderer->GetSliceNavigationController();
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
  const Case cases[] = { { 0, 0, 100 },     { 100, 0, 100 }, { 149.9, 0, 149.9 }, { 150, 1, 150 },
                         { 299.5, 3, 299.5 }, { 300, 3, 300 }, { 1000, 3, 250 },    { -5, 0, 100 } };
  for (const Case& c : cases)
  {
    controller->SetSelectedTimePoint(c.timePoint);
    EXPECT_EQ(c.step, controller->GetSelectedTimeStep()) << c.timePoint;
    EXPECT_DOUBLE_EQ(c.selected, controller->GetSelectedTimePoint()) << c.timePoint;
  }
  const int sent = events.count;
  controller->SetSelectedTimeStep(2);
  EXPECT_DOUBLE_EQ(200, controller->GetSelectedTimePoint());
  EXPECT_EQ(sent + 1, events.count);
  controller->SetSelectedTimeStep(2);
  EXPECT_EQ(sent + 1, events.count);
  controller->SetSelectedTimeStep(9);
  EXPECT_EQ(3u, controller->GetSelectedTimeStep());
  EXPECT_DOUBLE_EQ(250, controller->GetSelectedTimePoint());
  controller->GetTime()->SetPos(1);
  EXPECT_DOUBLE_EQ(150, controller->GetSelectedTimePoint());
}
} // namespace
