#include "vrexPointSetVtkMapper3D.h"

#include "vrexBaseRenderer.h"
#include "vrexDataNode.h"
#include "vrexPointSet.h"

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkSphereSource.h>

namespace vrex
{
PointSetVtkMapper3D::LocalStorage::LocalStorage()
  : polyData(vtkSmartPointer<vtkPolyData>::New())
  , actor(vtkSmartPointer<vtkActor>::New())
{
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(polyData);
  mapper->ScalarVisibilityOff();
  actor->SetMapper(mapper);
}

PointSetVtkMapper3D::LocalStorage::~LocalStorage() = default;

PointSetVtkMapper3D::PointSetVtkMapper3D() = default;
PointSetVtkMapper3D::~PointSetVtkMapper3D() = default;

vtkProp* PointSetVtkMapper3D::GetVtkProp(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  return storage ? storage->actor.GetPointer() : nullptr;
}

vtkIdType PointSetVtkMapper3D::GetNumberOfDrawnPoints(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  return storage ? storage->drawnPoints : 0;
}

void PointSetVtkMapper3D::ResetMapper(BaseRenderer* renderer)
{
  if (LocalStorage* storage = m_LSH.GetLocalStorage(renderer))
  {
    storage->actor->VisibilityOff();
    storage->drawnPoints = 0;
  }
}

void PointSetVtkMapper3D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  DataNode* node = GetDataNode();
  const auto* pointSet = dynamic_cast<const PointSet*>(GetData());
  if (!storage || !node || !pointSet)
  {
    ResetMapper(renderer);
    return;
  }
  float size = 2.0f;
  node->GetFloatProperty("pointsize", size, renderer);
  auto append = vtkSmartPointer<vtkAppendPolyData>::New();
  vtkIdType drawn = 0;
  const auto end = pointSet->End(static_cast<int>(GetTimestep()));
  for (auto it = pointSet->Begin(static_cast<int>(GetTimestep())); it != end; ++it)
  {
    const Point3D world = it->Value();
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(world[0], world[1], world[2]);
    sphere->SetRadius(0.5 * size);
    sphere->SetThetaResolution(16);
    sphere->SetPhiResolution(16);
    append->AddInputConnection(sphere->GetOutputPort());
    ++drawn;
  }
  if (drawn > 0)
  {
    append->Update();
    storage->polyData->DeepCopy(append->GetOutput());
  }
  else
  {
    storage->polyData->Initialize();
  }
  storage->polyData->Modified();
  storage->drawnPoints = drawn;
  ApplyColorAndOpacityProperties(renderer, storage->actor);
  storage->actor->SetVisibility(drawn > 0);
}
} // namespace vrex
