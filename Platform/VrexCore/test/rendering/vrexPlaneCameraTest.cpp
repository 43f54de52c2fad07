/*
 * Checks how a parallel-projection VTK camera is aimed at a slice plane, by comparing display
 * pixels with points given in the plane's own millimetres. Each test builds a volume, cuts a plane
 * from it and calls Fit first, since the later zoom, pan, constrain and align steps start from
 * that camera state. The camera belongs to the renderer, so these calls act on shared state and
 * their order matters. Results are read back through WorldToDisplay or from the camera's scale and
 * focal point.
 */
#include "vrexGeometry3D.h"
#include "vrexPlaneCamera.h"
#include "vrexPlaneGeometry.h"

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// An anisotropic image geometry with an origin off zero: 20 x 30 x 10 voxels.
vrex::BaseGeometry::Pointer MakeVolume()
{
  auto geometry = vrex::Geometry3D::New();
  vrex::BaseGeometry::BoundsArrayType bounds;
  const double b[6] = { 0, 20, 0, 30, 0, 10 };
  for (int i = 0; i < 6; ++i)
    bounds[i] = b[i];
  geometry->SetBounds(bounds);
  // With the bounds above this gives 20 * 0.5 = 10 mm, 30 * 1 = 30 mm and 10 * 2 = 20 mm, so
  // mixed-up axes or ignored spacing change the expected pixels.
  vrex::Vector3D spacing;
  spacing[0] = 0.5;
  spacing[1] = 1.0;
  spacing[2] = 2.0;
  geometry->SetSpacing(spacing);
  geometry->SetOrigin(vrex::Point3D(10.0, -20.0, 5.0));
  geometry->SetImageGeometry(true);
  return geometry.GetPointer();
}

// A renderer in a window of the given size; nothing is drawn, so no display is needed.
struct Viewport
{
  Viewport(int width, int height)
  {
    window->SetSize(width, height);
    window->AddRenderer(renderer);
  }
  vtkNew<vtkGenericOpenGLRenderWindow> window;
  vtkNew<vtkRenderer> renderer;
};

// The flag goes into Fit and is also the expected sign of the second axis on the display.
struct Case
{
  vrex::PlaneGeometry::PlaneOrientation orientation;
  bool secondAxisUp;
};
const Case kCases[] = { { vrex::PlaneGeometry::Axial, false },
                        { vrex::PlaneGeometry::Sagittal, true },
                        { vrex::PlaneGeometry::Coronal, true } };

vrex::PlaneGeometry::Pointer MakePlane(const vrex::BaseGeometry* volume, vrex::PlaneGeometry::PlaneOrientation o, double slice)
{
  auto plane = vrex::PlaneGeometry::New();
  plane->InitializeStandardPlane(volume, o, slice);
  return plane;
}

// Takes millimetres along the plane's two axes, not voxel indices, and returns the world point.
vrex::Point3D InPlane(const vrex::PlaneGeometry* plane, double u, double v)
{
  vrex::Point2D mm;
  mm[0] = u;
  mm[1] = v;
  vrex::Point3D world;
  plane->Map(mm, world);
  return world;
}
} // namespace

TEST(PlaneCamera, FitsTheInPlaneBoxWithTheFirstAxisToTheRight)
{
  auto volume = MakeVolume();
  for (const Case& c : kCases)
  {
    // Width and height differ so that swapping them would move the expected centre (100, 50).
    Viewport view(200, 100);
    auto plane = MakePlane(volume, c.orientation, 4);
    vrex::PlaneCamera::Fit(view.renderer, plane, c.secondAxisUp);
    double box[4];
    vrex::PlaneCamera::GetInPlaneBox(plane, box);
    // The physical box of an image plane starts half a voxel before the first centre.
    EXPECT_LT(box[0], 0.0);
    double cx, cy;
    // The middle is taken from both box ends because the box does not start at 0: at 0.5 mm
    // spacing, -0.25 to 9.75 mm has its middle at 4.75, not 5.
    vrex::PlaneCamera::WorldToDisplay(view.renderer, InPlane(plane, (box[0] + box[1]) / 2, (box[2] + box[3]) / 2), cx, cy);
    EXPECT_NEAR(cx, 100.0, 0.5);
    EXPECT_NEAR(cy, 50.0, 0.5);
    double x0, y0, x1, y1;
    vrex::PlaneCamera::WorldToDisplay(view.renderer, InPlane(plane, box[0], box[2]), x0, y0);
    vrex::PlaneCamera::WorldToDisplay(view.renderer, InPlane(plane, box[1], box[3]), x1, y1);
    EXPECT_LT(x0, x1) << "first axis to the right";
    EXPECT_EQ(y1 > y0, c.secondAxisUp) << "second axis up (VTK display y grows upwards)";
    // The box fits and touches the viewport on one side.
    const double w = std::abs(x1 - x0), h = std::abs(y1 - y0);
    EXPECT_LE(w, 200.5);
    EXPECT_LE(h, 100.5);
    // One scale serves both directions, so one side may stay short: an axial box of 10 x 30 mm
    // fills the 100 pixels of height and is about 33 wide.
    EXPECT_TRUE(std::abs(w - 200) < 0.5 || std::abs(h - 100) < 0.5) << w << " x " << h;
  }
}

TEST(PlaneCamera, DisplayPointsMapToThePlaneAndBack)
{
  auto volume = MakeVolume();
  for (const Case& c : kCases)
  {
    Viewport view(128, 128);
    auto plane = MakePlane(volume, c.orientation, 3);
    vrex::PlaneCamera::Fit(view.renderer, plane, c.secondAxisUp);
    vrex::PlaneCamera::Zoom(view.renderer, 1.7);
    vrex::PlaneCamera::Pan(view.renderer, 13, -7);
    // After the zoom and pan the axial image covers about x = 41 to 113, so (0, 0) and (127, 3)
    // lie beside it and must still map to the plane.
    const double points[][2] = { { 0, 0 }, { 64, 64 }, { 10.5, 100.25 }, { 127, 3 } };
    for (const auto& d : points)
    {
      vrex::Point3D world;
      ASSERT_TRUE(vrex::PlaneCamera::DisplayToPlane(view.renderer, plane, d[0], d[1], world));
      // The round trip below cannot show this: in a parallel projection, points along one view
      // line share a pixel.
      EXPECT_NEAR(plane->SignedDistance(world), 0.0, 1e-9);
      double x, y;
      vrex::PlaneCamera::WorldToDisplay(view.renderer, world, x, y);
      EXPECT_NEAR(x, d[0], 1e-6);
      EXPECT_NEAR(y, d[1], 1e-6);
    }
  }
}

TEST(PlaneCamera, ZoomAndPanMoveThePictureAsTheMouseDoes)
{
  auto volume = MakeVolume();
  Viewport view(100, 100);
  auto plane = MakePlane(volume, vrex::PlaneGeometry::Axial, 5);
  vrex::PlaneCamera::Fit(view.renderer, plane, false);
  const double fitted = view.renderer->GetActiveCamera()->GetParallelScale();
  vrex::PlaneCamera::Zoom(view.renderer, 2.0);
  // The parallel scale is half the viewport height in world units, so magnifying by 2 halves it.
  EXPECT_DOUBLE_EQ(view.renderer->GetActiveCamera()->GetParallelScale(), fitted / 2);
  const vrex::Point3D p = InPlane(plane, 3, 4);
  double x0, y0, x1, y1;
  // Measured after the zoom, so the difference below comes from the pan alone.
  vrex::PlaneCamera::WorldToDisplay(view.renderer, p, x0, y0);
  vrex::PlaneCamera::Pan(view.renderer, 12, -5);
  vrex::PlaneCamera::WorldToDisplay(view.renderer, p, x1, y1);
  EXPECT_NEAR(x1 - x0, 12, 1e-6);
  EXPECT_NEAR(y1 - y0, -5, 1e-6);
}

TEST(PlaneCamera, ConstrainKeepsTheBoxInViewAndTheZoomInBounds)
{
  auto volume = MakeVolume();
  Viewport view(100, 100);
  auto plane = MakePlane(volume, vrex::PlaneGeometry::Coronal, 2);
  vrex::PlaneCamera::Fit(view.renderer, plane, true);
  vtkCamera* camera = view.renderer->GetActiveCamera();
  const double fitted = camera->GetParallelScale();
  // Both steps overshoot on purpose: at the fitted zoom 100 pixels span about 20 mm, so 5000
  // pixels are about 1000 mm.
  vrex::PlaneCamera::Pan(view.renderer, 5000, -3000);
  vrex::PlaneCamera::Zoom(view.renderer, 1e-3);
  vrex::PlaneCamera::Constrain(view.renderer, plane);
  // The limits are zoom factors relative to the fitted scale, hence the division.
  EXPECT_DOUBLE_EQ(camera->GetParallelScale(), fitted / vrex::PlaneCamera::MaximumZoomOut);
  double f[3];
  camera->GetFocalPoint(f);
  vrex::Point2D mm;
  EXPECT_TRUE(plane->Map(vrex::Point3D(f[0], f[1], f[2]), mm)) << "the view centre lies on the image box";
  vrex::PlaneCamera::Zoom(view.renderer, 1e6);
  vrex::PlaneCamera::Constrain(view.renderer, plane);
  EXPECT_DOUBLE_EQ(camera->GetParallelScale(), fitted / vrex::PlaneCamera::MaximumZoomIn);
}

TEST(PlaneCamera, AlignToAnotherSliceKeepsZoomAndInPlanePosition)
{
  auto volume = MakeVolume();
  Viewport view(100, 80);
  auto first = MakePlane(volume, vrex::PlaneGeometry::Sagittal, 2);
  // 13 slices of 0.5 mm put this plane 6.5 mm from the first.
  auto second = MakePlane(volume, vrex::PlaneGeometry::Sagittal, 15);
  vrex::PlaneCamera::Fit(view.renderer, first, true);
  vrex::PlaneCamera::Zoom(view.renderer, 3);
  vrex::PlaneCamera::Pan(view.renderer, 7, 9);
  double x0, y0, x1, y1;
  vrex::PlaneCamera::WorldToDisplay(view.renderer, InPlane(first, 4, 6), x0, y0);
  const double scale = view.renderer->GetActiveCamera()->GetParallelScale();
  vrex::PlaneCamera::Align(view.renderer, second, true);
  vrex::PlaneCamera::WorldToDisplay(view.renderer, InPlane(second, 4, 6), x1, y1);
  EXPECT_DOUBLE_EQ(view.renderer->GetActiveCamera()->GetParallelScale(), scale);
  EXPECT_NEAR(x1, x0, 1e-6);
  EXPECT_NEAR(y1, y0, 1e-6);
  double f[3];
  view.renderer->GetActiveCamera()->GetFocalPoint(f);
  // Equal pixels do not prove this, as a shift along the view direction leaves them unchanged; a
  // focal point left on the first slice would be 6.5 mm off.
  EXPECT_NEAR(second->SignedDistance(vrex::Point3D(f[0], f[1], f[2])), 0.0, 1e-9);
}
