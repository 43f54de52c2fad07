#include "vrexPointSetVtkMapper2D.h"

#include "vrexBaseRenderer.h"
#include "vrexDataNode.h"
#include "vrexPointSet.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <cmath>

namespace vrex
{
PointSetVtkMapper2D::LocalStorage::LocalStorage()
  : polyData(vtkSmartPointer<vtkPolyData>::New())
  , actor(vtkSmartPointer<vtkActor>::New())
{
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(polyData);
  mapper->ScalarVisibilityOff();
  actor->SetMapper(mapper);
  actor->GetProperty()->LightingOff();
  actor->GetProperty()->SetAmbient(1.0);
  actor->GetProperty()->SetDiffuse(0.0);
  actor->GetProperty()->SetLineWidth(2.0f);
}

PointSetVtkMapper2D::LocalStorage::~LocalStorage() = default;

PointSetVtkMapper2D::PointSetVtkMapper2D() = default;
PointSetVtkMapper2D::~PointSetVtkMapper2D() = default;

vtkProp* PointSetVtkMapper2D::GetVtkProp(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  return storage ? storage->actor.GetPointer() : nullptr;
}

vtkIdType PointSetVtkMapper2D::GetNumberOfDrawnPoints(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  return storage ? storage->drawnPoints : 0;
}

void PointSetVtkMapper2D::ResetMapper(BaseRenderer* renderer)
{
  if (LocalStorage* storage = m_LSH.GetLocalStorage(renderer))
  {
    storage->actor->VisibilityOff();
    storage->drawnPoints = 0;
  }
}

void PointSetVtkMapper2D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  DataNode* node = GetDataNode();
  const auto* pointSet = dynamic_cast<const PointSet*>(GetData());
  const PlaneGeometry* plane = renderer ? renderer->GetCurrentWorldPlaneGeometry() : nullptr;
  if (!storage || !node || !pointSet || !plane)
  {
    ResetMapper(renderer);
    return;
  }
  float size = 2.0f;
  node->GetFloatProperty("pointsize", size, renderer);
  int layer = 0;
  node->GetIntProperty("layer", layer, renderer);
  // Above the images of the same layer, below those of the next.
  const double depth = GetLayerDepthOffset(layer) + 0.5 * GetLayerDepthOffset(1);
  const Vector3D normal = plane->GetNormal();
  const Vector3D u = plane->GetAxisDirection(0);
  const Vector3D v = plane->GetAxisDirection(1);
  const double halfThickness = 0.5 * plane->GetExtentInMM(2);
  const double half = 0.5 * size;

  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  vtkIdType drawn = 0;
  const auto end = pointSet->End(static_cast<int>(GetTimestep()));
  for (auto it = pointSet->Begin(static_cast<int>(GetTimestep())); it != end; ++it)
  {
    const Point3D world = it->Value();
    const double distance = plane->SignedDistance(world);
    if (std::abs(distance) > halfThickness)
      continue;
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
  storage->polyData->SetPoints(points);
  storage->polyData->SetLines(lines);
  storage->polyData->Modified();
  storage->drawnPoints = drawn;
  ApplyColorAndOpacityProperties(renderer, storage->actor);
  storage->actor->SetVisibility(drawn > 0);
}
} // namespace vrex
