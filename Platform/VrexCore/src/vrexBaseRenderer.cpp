#include "vrexBaseRenderer.h"

#include "vrexBaseData.h"
#include "vrexDataStorage.h"
#include "vrexLocalStorageHandler.h"
#include "vrexSliceNavigationController.h"
#include "vrexTimeGeometry.h"

#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <vector>

namespace vrex
{

BaseRenderer::Pointer BaseRenderer::New(const char* name, vtkRenderWindow* renderWindow)
{
  Pointer renderer = new BaseRenderer(name, renderWindow);
  renderer->UnRegister();
  return renderer;
}

BaseRenderer::BaseRenderer(const char* name, vtkRenderWindow* renderWindow)
  : m_Name(name ? name : "")
  , m_VtkRenderer(vtkSmartPointer<vtkRenderer>::New())
  , m_RenderWindow(renderWindow)
  , m_SliceNavigationController(SliceNavigationController::New())
{
  m_VtkRenderer->GetActiveCamera();
  if (m_RenderWindow)
    m_RenderWindow->AddRenderer(m_VtkRenderer);
  m_SliceNavigationController->SetRenderer(this);
}

BaseRenderer::~BaseRenderer()
{
  m_SliceNavigationController->SetRenderer(nullptr);
  // The handlers drop their storages for this renderer; copy first, since
  // a handler may unregister while the set is walked.
  const std::vector<LocalStorageHandlerBase*> handlers(m_LocalStorageHandlers.begin(), m_LocalStorageHandlers.end());
  m_LocalStorageHandlers.clear();
  for (LocalStorageHandlerBase* handler : handlers)
    handler->ClearLocalStorage(this, false);
  if (m_RenderWindow)
    m_RenderWindow->RemoveRenderer(m_VtkRenderer);
}

vtkRenderer* BaseRenderer::GetVtkRenderer() const
{
  return m_VtkRenderer;
}

vtkRenderWindow* BaseRenderer::GetRenderWindow() const
{
  return m_RenderWindow;
}

void BaseRenderer::SetMapperID(MapperSlotId id)
{
  if (m_MapperID != id)
  {
    m_MapperID = id;
    this->Modified();
  }
}

void BaseRenderer::SetCurrentWorldPlaneGeometry(const PlaneGeometry* plane)
{
  if (PlaneGeometry::AreEqual(m_CurrentWorldPlaneGeometry, plane))
    return;
  m_CurrentWorldPlaneGeometry = plane ? plane->Clone() : nullptr;
  this->Modified();
  m_CurrentWorldPlaneGeometryUpdateTime = this->GetMTime();
}

void BaseRenderer::SetTime(TimePointType timePoint)
{
  if (m_Time != timePoint)
  {
    m_Time = timePoint;
    this->Modified();
  }
}

TimeStepType BaseRenderer::GetTimeStep(const BaseData* data) const
{
  if (!data)
    return 0;
  const TimeGeometry* geometry = data->GetTimeGeometry();
  if (!geometry || geometry->CountTimeSteps() == 0)
    return 0;
  return geometry->TimePointToTimeStep(m_Time);
}

void BaseRenderer::RegisterLocalStorageHandler(LocalStorageHandlerBase* handler)
{
  if (handler)
    m_LocalStorageHandlers.insert(handler);
}

void BaseRenderer::UnregisterLocalStorageHandler(LocalStorageHandlerBase* handler)
{
  m_LocalStorageHandlers.erase(handler);
}

SliceNavigationController* BaseRenderer::GetSliceNavigationController() const
{
  return m_SliceNavigationController;
}

void BaseRenderer::SetDataStorage(DataStorage* storage)
{
  if (m_DataStorage.GetPointer() != storage)
  {
    m_DataStorage = storage;
    this->Modified();
  }
}
} // namespace vrex
