/*
 * Draws each point near the current plane as a flat cross of two lines lying in that plane. The
 * base class calls SetUpActor and BuildGlyphs; the latter returns false when the renderer or its
 * plane is missing, and otherwise fills the poly data and the count of points drawn.
 */
#include "vrexPointSetVtkMapper2D.h"

#include "vrexBaseRenderer.h"
#include "vrexDataNode.h"
#include "vrexPointSet.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <cmath>

namespace vrex
{
PointSetVtkMapper2D::PointSetVtkMapper2D() = default;
PointSetVtkMapper2D::~PointSetVtkMapper2D() = default;

void PointSetVtkMapper2D::SetUpActor(vtkActor* actor)
{
  // Flat crosses: no shading, lines wide enough to see over an image.
  actor->GetProperty()->LightingOff();
  actor->GetProperty()->SetAmbient(1.0);
  actor->GetProperty()->SetDiffuse(0.0);
  actor->GetProperty()->SetLineWidth(2.0f);
}

bool PointSetVtkMapper2D::BuildGlyphs(BaseRenderer* renderer, const PointSet& pointSet, int timeStep, float pointSize,
                                      vtkPolyData* polyData, vtkIdType& drawn)
{
  const PlaneGeometry* plane = renderer ? renderer->GetCurrentWorldPlaneGeometry() : nullptr;
  if (!plane)
    return false;
  int layer = 0;
  GetDataNode()->GetIntProperty("layer", layer, renderer);
  // Above the images of the same layer, below those of the next.
  const double depth = GetLayerDepthOffset(layer) + 0.5 * GetLayerDepthOffset(1);
  const Vector3D normal = plane->GetNormal();
  const Vector3D u = plane->GetAxisDirection(0);
  const Vector3D v = plane->GetAxisDirection(1);
  const double halfThickness = 0.5 * plane->GetExtentInMM(2);
  const double half = 0.5 * pointSize;

  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  drawn = 0;
  const auto end = pointSet.End(timeStep);
  for (auto it = pointSet.Begin(timeStep); it != end; ++it)
  {
    const Point3D world = it->Value();
    const double distance = plane->SignedDistance(world);
    // The slab reaches half the thickness to either side: with a thickness of 3, a point at
    // distance 1.5 is drawn and one at 1.6 is skipped.
    if (std::abs(distance) > halfThickness)
      continue;
    // Subtracting distance drops the point onto the plane; subtracting depth as well shifts it
    // against the normal, so crosses of one layer share the same depth.
    const Point3D centre = world - normal * (distance + depth);
    const Vector3D arms[2] = { u * half, v * half };
    for (const Vector3D& arm : arms)
    {
      const Point3D a = centre - arm;
      const Point3D b = centre + arm;
      const vtkIdType ids[2] = { points->InsertNextPoint(a[0], a[1], a[2]), points->InsertNextPoint(b[0], b[1], b[2]) };
      lines->InsertNextCell(2, ids);
    }
    ++drawn;
  }
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  return true;
}
} // namespace vrex
