/*
 * Runs the update that the point set mappers share, leaving the shapes to BuildGlyphs and the
 * actor's look to SetUpActor. Poly data, actor and drawn count are kept per renderer in a
 * LocalStorage, which GenerateDataForRenderer fills and the getters read.
 */
#include "vrexPointSetVtkMapperBase.h"

#include "vrexBaseRenderer.h"
#include "vrexDataNode.h"
#include "vrexPointSet.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace vrex
{
PointSetVtkMapperBase::LocalStorage::LocalStorage()
  : polyData(vtkSmartPointer<vtkPolyData>::New())
  , actor(vtkSmartPointer<vtkActor>::New())
{
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  // The mapper is tied to this poly data object once, so BuildGlyphs must fill it in place.
  // Scalars are off so that the colour comes from the actor.
  mapper->SetInputData(polyData);
  mapper->ScalarVisibilityOff();
  actor->SetMapper(mapper);
}

PointSetVtkMapperBase::LocalStorage::~LocalStorage() = default;

PointSetVtkMapperBase::PointSetVtkMapperBase() = default;
PointSetVtkMapperBase::~PointSetVtkMapperBase() = default;

void PointSetVtkMapperBase::SetUpActor(vtkActor*) {}

vtkProp* PointSetVtkMapperBase::GetVtkProp(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  return storage ? storage->actor.GetPointer() : nullptr;
}

vtkIdType PointSetVtkMapperBase::GetNumberOfDrawnPoints(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  return storage ? storage->drawnPoints : 0;
}

// Hides the actor but keeps its geometry; a later successful update shows it again.
void PointSetVtkMapperBase::ResetMapper(BaseRenderer* renderer)
{
  if (LocalStorage* storage = m_LSH.GetLocalStorage(renderer))
  {
    storage->actor->VisibilityOff();
    storage->drawnPoints = 0;
  }
}

void PointSetVtkMapperBase::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  DataNode* node = GetDataNode();
  const auto* pointSet = dynamic_cast<const PointSet*>(GetData());
  if (!storage || !node || !pointSet)
  {
    ResetMapper(renderer);
    return;
  }
  // Runs once per renderer storage, so later updates do not repeat the setup.
  if (!storage->actorSetUp)
  {
    SetUpActor(storage->actor);
    storage->actorSetUp = true;
  }
  float size = 2.0f;
  node->GetFloatProperty("pointsize", size, renderer);
  vtkIdType drawn = 0;
  if (!BuildGlyphs(renderer, *pointSet, static_cast<int>(GetTimestep()), size, storage->polyData, drawn))
  {
    ResetMapper(renderer);
    return;
  }
  storage->polyData->Modified();
  storage->drawnPoints = drawn;
  ApplyColorAndOpacityProperties(renderer, storage->actor);
  // An actor with nothing to draw is hidden, although the build itself succeeded.
  storage->actor->SetVisibility(drawn > 0);
}
} // namespace vrex
