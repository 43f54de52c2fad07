/*
 * Checks polygons and circles through their public API: polylines, point limits, plane-to-world
 * mapping, cloning and modification times. AxialPlane() supplies a fresh plane with an offset
 * origin, so a mapping that ignored the origin would show up. Each test builds its own figures,
 * and the tests share no state.
 */
#include <vrexPlanarCircle.h>
#include <vrexPlanarPolygon.h>

#include <vrexException.h>
#include <vrexGeometry3D.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// An axial plane through z = 5 mm of a unit grid whose origin is (10, 20, 0).
vrex::PlaneGeometry::Pointer AxialPlane()
{
  auto reference = vrex::Geometry3D::New();
  reference->SetOrigin(vrex::Point3D(10.0, 20.0, 0.0));
  // Lower and upper limit for x, y and z in turn; the slice position 5 lies inside the z range 0
  // to 10.
  vrex::ScalarType bounds[6] = { 0, 50, 0, 40, 0, 10 };
  reference->SetBounds(bounds);
  auto plane = vrex::PlaneGeometry::New();
  plane->InitializeStandardPlane(reference, vrex::PlaneGeometry::Axial, 5.0);
  return plane;
}
} // namespace

TEST(PlanarFigureTest, PolygonIsClosedByDefaultAndItsPolylineIsItsControlPoints)
{
  auto polygon = vrex::PlanarPolygon::New();
  EXPECT_STREQ(polygon->GetNameOfClass(), "PlanarPolygon");
  EXPECT_TRUE(polygon->IsClosed());
  EXPECT_FALSE(polygon->IsPlaced());
  const vrex::Point2D points[] = { { 1.0, 2.0 }, { 5.0, 2.0 }, { 5.0, 7.0 } };
  for (const auto& point : points)
    EXPECT_TRUE(polygon->AddControlPoint(point));
  EXPECT_TRUE(polygon->IsPlaced());
  const auto line = polygon->GetPolyLine(0);
  ASSERT_EQ(line.size(), 3u);
  for (unsigned int i = 0; i < 3; ++i)
    EXPECT_EQ(line[i], points[i]);
  EXPECT_TRUE(polygon->GetPolyLine(1).empty());
  polygon->SetClosed(false);
  EXPECT_FALSE(polygon->IsClosed());
  // Index 3 is the first one past three points, so this pins the bounds check at its edge; setting
  // there must throw, not append.
  EXPECT_THROW(polygon->GetControlPoint(3), vrex::Exception);
  EXPECT_THROW(polygon->SetControlPoint(3, points[0]), vrex::Exception);
}

TEST(PlanarFigureTest, CirclePolylineLiesOnTheCircleFromTheRimPoint)
{
  auto circle = vrex::PlanarCircle::New();
  EXPECT_STREQ(circle->GetNameOfClass(), "PlanarCircle");
  EXPECT_TRUE(circle->IsClosed());
  // Without points the polyline is empty and does not throw, unlike GetRadius().
  EXPECT_TRUE(circle->GetPolyLine(0).empty());
  EXPECT_TRUE(circle->AddControlPoint(vrex::Point2D(3.0, 4.0)));
  EXPECT_TRUE(circle->AddControlPoint(vrex::Point2D(3.0, 6.5)));
  EXPECT_FALSE(circle->AddControlPoint(vrex::Point2D(0.0, 0.0))) << "a circle has two control points";
  EXPECT_DOUBLE_EQ(circle->GetRadius(), 2.5);
  const auto line = circle->GetPolyLine(0);
  ASSERT_EQ(line.size(), vrex::PlanarCircle::GetNumberOfPolyLinePoints());
  EXPECT_EQ(line.front(), vrex::Point2D(3.0, 6.5));
  double area = 0;
  for (std::size_t i = 0; i < line.size(); ++i)
  {
    EXPECT_NEAR(line[i].EuclideanDistanceTo(vrex::Point2D(3.0, 4.0)), 2.5, 1e-12);
    // The modulo joins the last vertex back to the first, adding the closing edge that the
    // polyline leaves out.
    const auto& next = line[(i + 1) % line.size()];
    // Shoelace sum: it adds up to twice the enclosed area, positive when the vertices run
    // counter-clockwise.
    area += line[i][0] * next[1] - next[0] * line[i][1];
  }
  // Counter-clockwise, and close to the circle's area.
  EXPECT_GT(area, 0);
  // The inscribed polygon is slightly smaller than the circle. Staying within 1 % needs at least
  // 26 vertices, so a much coarser polyline fails here.
  EXPECT_NEAR(area / 2, M_PI * 2.5 * 2.5, 0.01 * M_PI * 2.5 * 2.5);
}

TEST(PlanarFigureTest, ControlPointsAreInPlaneMillimetres)
{
  auto polygon = vrex::PlanarPolygon::New();
  polygon->SetPlaneGeometry(AxialPlane());
  // The plane's origin is added: 3 + 10 = 13 and 4 + 20 = 24, with z fixed at 5 by the plane.
  const vrex::Point3D world = polygon->PlaneToWorld(vrex::Point2D(3.0, 4.0));
  EXPECT_NEAR(world[0], 13.0, 1e-12);
  EXPECT_NEAR(world[1], 24.0, 1e-12);
  EXPECT_NEAR(world[2], 5.0, 1e-12);
  // This point is 4 mm off the plane; the offset is dropped and the in-plane position is still (3,
  // 4).
  const vrex::Point2D back = polygon->WorldToPlane(vrex::Point3D(13.0, 24.0, 9.0));
  EXPECT_NEAR(back[0], 3.0, 1e-12);
  EXPECT_NEAR(back[1], 4.0, 1e-12);
  EXPECT_THROW(polygon->SetPlaneGeometry(nullptr), vrex::Exception);
}

TEST(PlanarFigureTest, CloneIsDeep)
{
  auto polygon = vrex::PlanarPolygon::New();
  polygon->SetPlaneGeometry(AxialPlane());
  polygon->AddControlPoint(vrex::Point2D(1.0, 1.0));
  polygon->AddControlPoint(vrex::Point2D(4.0, 1.0));
  // False is not the default, so a clone that lost the flag would come back closed and be caught.
  polygon->SetClosed(false);
  vrex::PlanarFigure::Pointer clone = polygon->Clone();
  ASSERT_TRUE(clone);
  EXPECT_STREQ(clone->GetNameOfClass(), "PlanarPolygon");
  EXPECT_FALSE(clone->IsClosed());
  EXPECT_NE(clone->GetPlaneGeometry(), polygon->GetPlaneGeometry());
  EXPECT_NE(clone->GetUID(), polygon->GetUID());

  // Changes the clone's points, plane and flag in turn; the checks that follow read the original,
  // which must show none of it.
  clone->SetControlPoint(0, vrex::Point2D(9.0, 9.0));
  clone->AddControlPoint(vrex::Point2D(7.0, 7.0));
  clone->GetPlaneGeometry()->SetOrigin(vrex::Point3D(0.0, 0.0, 0.0));
  dynamic_cast<vrex::PlanarPolygon*>(clone.GetPointer())->SetClosed(true);
  EXPECT_EQ(polygon->GetNumberOfControlPoints(), 2u);
  EXPECT_EQ(polygon->GetControlPoint(0), vrex::Point2D(1.0, 1.0));
  EXPECT_FALSE(polygon->IsClosed());
  // Would be 0 instead of 5 if both figures shared one plane, since the clone's origin was moved
  // to zero.
  EXPECT_NEAR(polygon->PlaneToWorld(vrex::Point2D(0.0, 0.0))[2], 5.0, 1e-12);

  auto circle = vrex::PlanarCircle::New();
  circle->AddControlPoint(vrex::Point2D(0.0, 0.0));
  circle->AddControlPoint(vrex::Point2D(2.0, 0.0));
  vrex::PlanarFigure::Pointer circleClone = circle->Clone();
  EXPECT_STREQ(circleClone->GetNameOfClass(), "PlanarCircle");
  circleClone->SetControlPoint(1, vrex::Point2D(5.0, 0.0));
  EXPECT_DOUBLE_EQ(circle->GetRadius(), 2.0);
}

TEST(PlanarFigureTest, EditingChangesTheModificationTime)
{
  auto polygon = vrex::PlanarPolygon::New();
  auto plane = AxialPlane();
  polygon->SetPlaneGeometry(plane);
  auto time = polygon->GetMTime();
  polygon->AddControlPoint(vrex::Point2D(1.0, 1.0));
  EXPECT_GT(polygon->GetMTime(), time);
  // Taken again so that the next comparison measures the plane's change alone, not the added
  // point.
  time = polygon->GetMTime();
  // Goes through the local pointer, without calling the figure, so only a GetMTime() that also
  // asks the plane can notice it.
  plane->SetOrigin(vrex::Point3D(1.0, 2.0, 3.0));
  EXPECT_GT(polygon->GetMTime(), time) << "the plane's changes count";
}
