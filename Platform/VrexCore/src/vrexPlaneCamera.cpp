/*
 * Steers the camera of a VTK renderer so that it looks straight at a plane in parallel projection.
 * Fit, Align and Constrain choose an in-plane centre in mm and a scale, then let Place set the
 * whole camera. Zoom and Pan adjust the current camera without knowing the plane, so Constrain is
 * what brings the view back within limits. The camera holds all the state: the current centre,
 * scale and orientation are read back from it.
 */
#include "vrexPlaneCamera.h"

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrex
{
namespace
{
bool IsUsable(vtkRenderer* renderer, const PlaneGeometry* plane)
{
  return renderer && plane && plane->IsValid();
}

void ToArray(const Point3D& p, double out[3])
{
  for (unsigned int i = 0; i < 3; ++i)
    out[i] = p[i];
}

// A matrix column also carries the spacing as its length; normalizing leaves the bare direction.
Vector3D Axis(const PlaneGeometry* plane, unsigned int column)
{
  const auto& m = plane->GetIndexToWorldTransform()->GetMatrix();
  Vector3D v;
  for (unsigned int r = 0; r < 3; ++r)
    v[r] = m[r][column];
  v.Normalize();
  return v;
}

// Width over height in pixels. A view without a size yet counts as square, which avoids a division
// by zero.
double Aspect(vtkRenderer* renderer)
{
  const int* size = renderer->GetSize();
  if (size[0] > 0 && size[1] > 0)
    return static_cast<double>(size[0]) / size[1];
  return 1.0;
}

// Places the camera on the plane at the in-plane point (u, v) mm.
void Place(vtkRenderer* renderer, const PlaneGeometry* plane, bool secondAxisUp, double u, double v, double scale)
{
  vtkCamera* camera = renderer->GetActiveCamera();
  Point2D mm;
  mm[0] = u;
  mm[1] = v;
  Point3D focal;
  plane->Map(mm, focal);
  const Vector3D axisA = Axis(plane, 0);
  const Vector3D axisB = Axis(plane, 1);
  const Vector3D up = secondAxisUp ? axisB : Vector3D(-axisB);
  // VTK's screen right is direction x up; it must be the first axis, so the
  // camera looks along up x first axis (the plane frame may be left-handed).
  Vector3D direction = itk::CrossProduct(up, axisA);
  direction.Normalize();
  // In parallel projection the distance does not affect the picture size; it just has to leave
  // room for the clipping range.
  const double distance = 1000.0 + 2.0 * plane->GetDiagonalLength();
  double f[3], p[3];
  ToArray(focal, f);
  for (unsigned int i = 0; i < 3; ++i)
    p[i] = f[i] - direction[i] * distance;
  camera->ParallelProjectionOn();
  camera->SetFocalPoint(f);
  camera->SetPosition(p);
  camera->SetViewUp(up[0], up[1], up[2]);
  camera->SetParallelScale(scale);
  // Covers the plane's diagonal plus 1 on both sides of the focal point. A diagonal of 500 gives
  // distance 2000, depth 501 and a range of 1499 to 2501.
  const double depth = 1.0 + plane->GetDiagonalLength();
  camera->SetClippingRange(std::max(1e-3, distance - depth), distance + depth);
}

// The in-plane position of the camera's focal point.
void FocalInPlane(vtkRenderer* renderer, const PlaneGeometry* plane, double& u, double& v)
{
  double f[3];
  renderer->GetActiveCamera()->GetFocalPoint(f);
  Point3D focal(f[0], f[1], f[2]);
  Point2D mm;
  plane->Map(focal, mm);
  u = mm[0];
  v = mm[1];
}

// The sign of the dot product tells whether the view-up vector runs along the second axis or
// against it.
bool SecondAxisIsUp(vtkRenderer* renderer, const PlaneGeometry* plane)
{
  double up[3];
  renderer->GetActiveCamera()->GetViewUp(up);
  const Vector3D axisB = Axis(plane, 1);
  return up[0] * axisB[0] + up[1] * axisB[1] + up[2] * axisB[2] > 0;
}
} // namespace

void PlaneCamera::GetInPlaneBox(const PlaneGeometry* plane, double box[4])
{
  // Starts with inverted limits, so the first corner sets all four. The order is u min, u max, v
  // min, v max.
  box[0] = box[2] = std::numeric_limits<double>::max();
  box[1] = box[3] = std::numeric_limits<double>::lowest();
  for (int id = 0; id < 8; ++id)
  {
    Point2D mm;
    plane->Map(plane->GetCornerPoint(id), mm);
    box[0] = std::min(box[0], mm[0]);
    box[1] = std::max(box[1], mm[0]);
    box[2] = std::min(box[2], mm[1]);
    box[3] = std::max(box[3], mm[1]);
  }
}

double PlaneCamera::GetFittedParallelScale(vtkRenderer* renderer, const PlaneGeometry* plane)
{
  if (!IsUsable(renderer, plane))
    return 1.0;
  double box[4];
  GetInPlaneBox(plane, box);
  const double width = box[1] - box[0];
  const double height = box[3] - box[2];
  // The parallel scale is half the visible height, so the width is converted through the aspect
  // ratio and the larger need wins. A box of 400 x 200 mm needs max(100, 200) = 200 in a square
  // view, but 100 at aspect 2.
  const double scale = std::max(height / 2.0, width / (2.0 * Aspect(renderer)));
  // A box without extent would give scale 0, which shows nothing.
  return scale > 0 ? scale : 1.0;
}

void PlaneCamera::Fit(vtkRenderer* renderer, const PlaneGeometry* plane, bool secondAxisUp)
{
  if (!IsUsable(renderer, plane))
    return;
  double box[4];
  GetInPlaneBox(plane, box);
  Place(renderer, plane, secondAxisUp, (box[0] + box[1]) / 2, (box[2] + box[3]) / 2,
        GetFittedParallelScale(renderer, plane));
}

// Turns the camera to the plane while keeping its scale and the in-plane position of its focal
// point.
void PlaneCamera::Align(vtkRenderer* renderer, const PlaneGeometry* plane, bool secondAxisUp)
{
  if (!IsUsable(renderer, plane))
    return;
  double u = 0, v = 0;
  FocalInPlane(renderer, plane, u, v);
  Place(renderer, plane, secondAxisUp, u, v, renderer->GetActiveCamera()->GetParallelScale());
}

void PlaneCamera::Zoom(vtkRenderer* renderer, double factor)
{
  // Written as a negation so that NaN is refused as well.
  if (!renderer || !(factor > 0) || !std::isfinite(factor))
    return;
  vtkCamera* camera = renderer->GetActiveCamera();
  // Factor 2 halves the visible height and so doubles the picture. No limit applies here.
  camera->SetParallelScale(camera->GetParallelScale() / factor);
}

// The cross product has unit length if up is perpendicular to the viewing direction, as it is
// after Place.
void PlaneCamera::GetScreenAxes(vtkRenderer* renderer, double right[3], double up[3])
{
  vtkCamera* camera = renderer->GetActiveCamera();
  double direction[3];
  camera->GetViewUp(up);
  camera->GetDirectionOfProjection(direction);
  // right = direction x up
  right[0] = direction[1] * up[2] - direction[2] * up[1];
  right[1] = direction[2] * up[0] - direction[0] * up[2];
  right[2] = direction[0] * up[1] - direction[1] * up[0];
}

void PlaneCamera::Pan(vtkRenderer* renderer, double dx, double dy)
{
  if (!renderer)
    return;
  const int* size = renderer->GetSize();
  if (size[1] <= 0)
    return;
  vtkCamera* camera = renderer->GetActiveCamera();
  // The visible height is twice the scale: scale 100 in a view 400 pixels high gives 0.5 mm per
  // pixel.
  const double mmPerPixel = 2.0 * camera->GetParallelScale() / size[1];
  double right[3], up[3];
  GetScreenAxes(renderer, right, up);
  double f[3], p[3];
  camera->GetFocalPoint(f);
  camera->GetPosition(p);
  for (int i = 0; i < 3; ++i)
  {
    // The picture follows the cursor, so the camera moves the other way.
    const double shift = -(dx * right[i] + dy * up[i]) * mmPerPixel;
    // Shifting focal point and position alike keeps the viewing direction and distance.
    f[i] += shift;
    p[i] += shift;
  }
  camera->SetFocalPoint(f);
  camera->SetPosition(p);
}

void PlaneCamera::Constrain(vtkRenderer* renderer, const PlaneGeometry* plane)
{
  if (!IsUsable(renderer, plane))
    return;
  vtkCamera* camera = renderer->GetActiveCamera();
  const double fitted = GetFittedParallelScale(renderer, plane);
  // A larger zoom means a smaller scale, so MaximumZoomIn gives the lower limit. std::clamp needs
  // it not to exceed the upper one, so MaximumZoomIn must be at least MaximumZoomOut.
  const double scale = std::clamp(camera->GetParallelScale(), fitted / MaximumZoomIn, fitted / MaximumZoomOut);
  double box[4];
  GetInPlaneBox(plane, box);
  double u = 0, v = 0;
  FocalInPlane(renderer, plane, u, v);
  // Clamping the focal point keeps the view centre inside the plane's box. The orientation is read
  // before Place overwrites the camera.
  Place(renderer, plane, SecondAxisIsUp(renderer, plane), std::clamp(u, box[0], box[1]), std::clamp(v, box[2], box[3]),
        scale);
}

// Takes VTK display coordinates, whose origin is at the lower left. When it returns false, world
// is unchanged.
bool PlaneCamera::DisplayToPlane(vtkRenderer* renderer, const PlaneGeometry* plane, double x, double y, Point3D& world)
{
  if (!IsUsable(renderer, plane))
    return false;
  vtkCamera* camera = renderer->GetActiveCamera();
  double f[4];
  camera->GetFocalPoint(f);
  f[3] = 1.0;
  // The focal point is projected just for its display depth, which a screen position lacks; (x, y)
  // is then taken back to world space at that depth.
  renderer->SetWorldPoint(f);
  renderer->WorldToDisplay();
  double display[3];
  renderer->GetDisplayPoint(display);
  renderer->SetDisplayPoint(x, y, display[2]);
  renderer->DisplayToWorld();
  double w[4];
  renderer->GetWorldPoint(w);
  // The world point is homogeneous and is divided by w below.
  if (w[3] == 0)
    return false;
  Point3D p(w[0] / w[3], w[1] / w[3], w[2] / w[3]);
  // Removes any offset left when the focal point does not lie on the plane.
  world = plane->ProjectPointOntoPlane(p);
  return true;
}

// The renderer must not be null. The depth is dropped, so points along one line of sight give the
// same x and y.
void PlaneCamera::WorldToDisplay(vtkRenderer* renderer, const Point3D& world, double& x, double& y)
{
  renderer->SetWorldPoint(world[0], world[1], world[2], 1.0);
  renderer->WorldToDisplay();
  double display[3];
  renderer->GetDisplayPoint(display);
  x = display[0];
  y = display[1];
}
} // namespace vrex
