/*
 * Draws the visible nodes of a data storage into one VTK renderer. PrepareRender collects the
 * nodes, sorts them by layer, updates their mappers for the current slot and hands the resulting
 * props to VTK; Render does this and then draws the window. Setters only record state and mark the
 * renderer modified, so their effect on the picture comes with the next pass. The destructor
 * undoes the links to the navigation controller, storage handlers, props, window and node
 * properties in that order.
 */
#include "vrexBaseRenderer.h"

#include "vrexBaseData.h"
#include "vrexDataNode.h"
#include "vrexDataStorage.h"
#include "vrexLocalStorageHandler.h"
#include "vrexSliceNavigationController.h"
#include "vrexTimeGeometry.h"
#include "vrexVtkMapper.h"

#include <vrexPlatformDiagnostics.h>

#include <vtkCamera.h>
#include <vtkProp.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <sstream>
#include <vector>

namespace vrex
{
namespace
{
std::uint64_t NextInstanceId()
{
  static std::atomic<std::uint64_t> next{ 1 };
  return next.fetch_add(1);
}
} // namespace

BaseRenderer::Pointer BaseRenderer::New(const char* name, vtkRenderWindow* renderWindow)
{
  Pointer renderer = new BaseRenderer(name, renderWindow);
  // The new object starts with one reference and the smart pointer adds its own; dropping the
  // first leaves the pointer as sole owner, so the renderer does not leak.
  renderer->UnRegister();
  return renderer;
}

BaseRenderer::BaseRenderer(const char* name, vtkRenderWindow* renderWindow)
  : m_Name(name ? name : "")
  , m_InstanceId(NextInstanceId())
  , m_VtkRenderer(vtkSmartPointer<vtkRenderer>::New())
  , m_RenderWindow(renderWindow)
  , m_SliceNavigationController(SliceNavigationController::New())
{
  // VTK creates the active camera on the first request, so one exists from the start.
  m_VtkRenderer->GetActiveCamera();
  if (m_RenderWindow)
    m_RenderWindow->AddRenderer(m_VtkRenderer);
  m_SliceNavigationController->SetRenderer(this);
}

BaseRenderer::~BaseRenderer()
{
  // The controller is reference counted and may outlive this object, so its pointer back is
  // cleared first.
  m_SliceNavigationController->SetRenderer(nullptr);
  // The handlers drop their storages for this renderer; copy first, since
  // a handler may unregister while the set is walked.
  const std::vector<LocalStorageHandlerBase*> handlers(m_LocalStorageHandlers.begin(), m_LocalStorageHandlers.end());
  m_LocalStorageHandlers.clear();
  for (LocalStorageHandlerBase* handler : handlers)
    handler->ClearLocalStorage(this, false);
  for (const auto& prop : m_MapperProps)
    m_VtkRenderer->RemoveViewProp(prop);
  if (m_RenderWindow)
    m_RenderWindow->RemoveRenderer(m_VtkRenderer);
  // Last, since the handlers above may still read the nodes' properties
  // for this renderer.
  DataNode::DropPropertyListsOf(this);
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

// Keeps a clone, so later changes to the caller's plane have no effect until it is set again. An
// equal plane leaves the update time alone; null clears the plane.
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

void BaseRenderer::Render()
{
  PrepareRender();
  if (m_RenderWindow)
    m_RenderWindow->Render();
}

// One pass from storage to VTK props, without drawing the window. A mapper that throws costs only
// its own node: the error is caught inside the loop and the remaining nodes are still handled.
void BaseRenderer::PrepareRender()
{
  struct Entry
  {
    DataNode::Pointer node;
    int layer;
  };
  std::vector<Entry> entries;
  if (m_DataStorage)
  {
    DataStorage::SetOfObjects::ConstPointer all = m_DataStorage->GetAll();
    for (const DataNode::Pointer& node : *all)
    {
      if (node.IsNull() || !node->GetData() || !node->IsVisible(this))
        continue;
      int layer = 0;
      node->GetIntProperty("layer", layer, this);
      entries.push_back(Entry{ node, layer });
    }
  }
  // Lower layers come first in the prop list. The sort is stable, so nodes of equal layer,
  // including those left at the default 0, keep the storage's order from pass to pass.
  std::stable_sort(
    entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.layer < b.layer; });

  std::vector<vtkSmartPointer<vtkProp>> props;
  std::map<const void*, itk::ModifiedTimeType> failures;
  for (const Entry& entry : entries)
  {
    DataNode* node = entry.node;
    std::string error;
    try
    {
      Mapper* mapper = node->GetMapper(m_MapperID);
      if (!mapper)
        continue;
      mapper->Update(this);
      if (auto* vtkMapper = dynamic_cast<VtkMapper*>(mapper))
        if (vtkProp* prop = vtkMapper->GetVtkProp(this))
          props.emplace_back(prop);
      continue;
    }
    catch (const std::exception& e)
    {
      error = e.what();
    }
    catch (...)
    {
      error = "unknown exception";
    }
    // Reported once until the node or its data changes.
    itk::ModifiedTimeType time = node->GetMTime();
    if (const BaseData* data = node->GetData())
      time = std::max(time, data->GetMTime());
    failures[node] = time;
    const auto previous = m_ReportedFailures.find(node);
    if (previous == m_ReportedFailures.end() || previous->second != time)
    {
      std::ostringstream text;
      text << "Renderer \"" << m_Name << "\" could not draw node \"" << node->GetName() << "\": " << error;
      platform::Diagnostics::Error(text.str());
    }
  }
  // Only this pass's failures are kept, so a node that has drawn again is forgotten and would be
  // reported anew. A node failing at time 40 is reported once, then again only when its time
  // differs, say 41.
  m_ReportedFailures = std::move(failures);

  // The comparison covers order as well as content, so a changed layer also rebuilds the list. An
  // unchanged list leaves the VTK renderer untouched.
  if (props != m_MapperProps)
  {
    for (const auto& prop : m_MapperProps)
      m_VtkRenderer->RemoveViewProp(prop);
    for (const auto& prop : props)
      m_VtkRenderer->AddViewProp(prop);
    m_MapperProps = std::move(props);
  }

  // A 2D camera stays on its plane when the plane moves along its normal.
  if (m_MapperID == Standard2D && m_CurrentWorldPlaneGeometry)
  {
    vtkCamera* camera = m_VtkRenderer->GetActiveCamera();
    double focal[3], position[3];
    camera->GetFocalPoint(focal);
    camera->GetPosition(position);
    // Focal point and position move by the same shift, so view direction and distance stay as they
    // were. With normal (0, 0, 1) and a distance of 3, both lose 3 in z, which puts the focal
    // point on the plane.
    const ScalarType distance = m_CurrentWorldPlaneGeometry->SignedDistance(Point3D(focal[0], focal[1], focal[2]));
    if (distance != 0)
    {
      const Vector3D shift = m_CurrentWorldPlaneGeometry->GetNormal() * distance;
      camera->SetFocalPoint(focal[0] - shift[0], focal[1] - shift[1], focal[2] - shift[2]);
      camera->SetPosition(position[0] - shift[0], position[1] - shift[1], position[2] - shift[2]);
    }
  }
  m_VtkRenderer->ResetCameraClippingRange();
}

void BaseRenderer::ResetCamera()
{
  // In 2D the camera is fitted to the plane; without a plane it stays as it is.
  if (m_MapperID == Standard2D)
  {
    if (m_CurrentWorldPlaneGeometry)
      FitParallelCamera(m_VtkRenderer, m_CurrentWorldPlaneGeometry);
    return;
  }
  m_VtkRenderer->ResetCamera();
}

// Looks along the geometry's third axis, with its second axis pointing down the screen, and sizes
// the view from all eight corners. An invalid geometry leaves the camera unchanged.
void BaseRenderer::FitParallelCamera(vtkRenderer* renderer, const BaseGeometry* geometry, double margin)
{
  if (!renderer || !geometry || !geometry->IsValid())
    return;
  const Point3D centre = geometry->GetCenter();
  Vector3D direction = geometry->GetAxisDirection(2);
  direction.Normalize();
  Vector3D up = -geometry->GetAxisDirection(1);
  // Removes the part of up that lies along the view direction, so a sheared geometry still gives a
  // right-angled view. If nothing is left, there is no usable up vector.
  up = up - direction * (up * direction);
  if (up.GetNorm() < 1e-12)
    return;
  up.Normalize();
  const Vector3D right = itk::CrossProduct(direction, up);

  double halfWidth = 0, halfHeight = 0;
  for (int id = 0; id < 8; ++id)
  {
    const Vector3D offset = geometry->GetCornerPoint(id) - centre;
    halfWidth = std::max(halfWidth, std::abs(offset * right));
    halfHeight = std::max(halfHeight, std::abs(offset * up));
  }
  double aspect[2] = { 1.0, 1.0 };
  if (renderer->GetRenderWindow())
    renderer->GetAspect(aspect);
  const double ratio = aspect[1] > 0 ? aspect[0] / aspect[1] : 1.0;
  // VTK's parallel scale is half the view height in world units, so the half width is converted by
  // the aspect ratio. Half width 200, half height 100 and ratio 1.6 give max(100, 125) = 125,
  // which fits both.
  double scale = std::max(halfHeight, ratio > 0 ? halfWidth / ratio : halfWidth);
  if (margin > 0)
    scale *= margin;
  if (scale <= 0)
    scale = 1.0;

  // In a parallel projection the distance does not change the size on screen; it only sets the
  // camera back from the centre.
  const double distance = geometry->GetDiagonalLength() + 10.0;
  vtkCamera* camera = renderer->GetActiveCamera();
  camera->ParallelProjectionOn();
  camera->SetFocalPoint(centre[0], centre[1], centre[2]);
  camera->SetPosition(
    centre[0] - distance * direction[0], centre[1] - distance * direction[1], centre[2] - distance * direction[2]);
  camera->SetViewUp(up[0], up[1], up[2]);
  camera->SetParallelScale(scale);
  renderer->ResetCameraClippingRange();
}
} // namespace vrex
