#ifndef VREXPLANECAMERA_H
#define VREXPLANECAMERA_H

#include "vrexCoreExports.h"
#include "vrexPlaneGeometry.h"
#include "vrexPoint.h"

class vtkRenderer;

namespace vrex
{
// The parallel camera of a 2D renderer looking onto a plane. The plane's
// first axis runs to the right of the screen; its second axis runs down the
// screen, or up with secondAxisUp (so that superior is up in sagittal and
// coronal views). The camera's focal point lies on the plane, so display
// points at the focal depth are points of the plane. The in-plane box is
// the plane's physical box (half a voxel beyond the voxel centres of an
// image plane). Functions without a valid plane or camera do nothing.
class VREXCORE_EXPORT PlaneCamera
{
public:
  PlaneCamera() = delete;

  // In-plane box of the plane in plane millimetres: x0, x1, y0, y1.
  static void GetInPlaneBox(const PlaneGeometry* plane, double box[4]);

  // The parallel scale (half the view height in mm) at which the in-plane
  // box just fits a viewport of the renderer's aspect.
  static double GetFittedParallelScale(vtkRenderer* renderer, const PlaneGeometry* plane);

  // Looks at the centre of the in-plane box, fitted to the viewport.
  static void Fit(vtkRenderer* renderer, const PlaneGeometry* plane, bool secondAxisUp);
  // Turns the camera onto a (new) plane, keeping the zoom and the in-plane
  // position of the focal point.
  static void Align(vtkRenderer* renderer, const PlaneGeometry* plane, bool secondAxisUp);

  // The world directions of the screen's right and up (unit vectors) for
  // the renderer's camera.
  static void GetScreenAxes(vtkRenderer* renderer, double right[3], double up[3]);

  // Factor > 1 enlarges the picture.
  static void Zoom(vtkRenderer* renderer, double factor);
  // Moves the picture by (dx, dy) display pixels (VTK display coordinates,
  // y up), so that the point under the cursor follows it.
  static void Pan(vtkRenderer* renderer, double dx, double dy);
  // Keeps the focal point inside the in-plane box (so part of the box is
  // always in view) and the zoom between MaximumZoomOut and MaximumZoomIn
  // times the fitted size.
  static void Constrain(vtkRenderer* renderer, const PlaneGeometry* plane);
  static constexpr double MaximumZoomIn = 25.0;
  static constexpr double MaximumZoomOut = 0.5;

  // The point of the plane under the display point (VTK display
  // coordinates); false without a camera on the plane.
  static bool DisplayToPlane(vtkRenderer* renderer, const PlaneGeometry* plane, double x, double y, Point3D& world);
  static void WorldToDisplay(vtkRenderer* renderer, const Point3D& world, double& x, double& y);
};
} // namespace vrex

#endif
