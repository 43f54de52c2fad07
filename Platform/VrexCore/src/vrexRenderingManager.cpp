#include "vrexRenderingManager.h"

#include "vrexArbitraryTimeGeometry.h"
#include "vrexDataNode.h"
#include "vrexDataStorage.h"
#include "vrexException.h"
#include "vrexGeometry3D.h"
#include "vrexImage.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexSliceNavigationController.h"
#include "vrexTimeNavigationController.h"

#include <itkCommand.h>

#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace vrex
{
namespace
{
// The geometry over the time steps of steps, with their own bounds: a
// series of unevenly spaced frames keeps its time points (0, 1000, 2500 ms,
// not 0, 1000, 2000 ms), so each step selects its own frame.
TimeGeometry::Pointer OverTimeStepsOf(const BaseGeometry* geometry, const TimeGeometry* steps)
{
  const TimeStepType count = steps->CountTimeSteps();
  const double first = steps->GetMinimumTimePoint(0);
  const double duration = steps->GetMaximumTimePoint(0) - first;
  bool even = duration > 0;
  for (TimeStepType t = 1; t < count && even; ++t)
    even = steps->GetMinimumTimePoint(t) == first + duration * t &&
           steps->GetMaximumTimePoint(t) == first + duration * (t + 1);
  if (!even && duration > 0)
  {
    try
    {
      auto own = ArbitraryTimeGeometry::New();
      for (TimeStepType t = 0; t < count; ++t)
        own->AppendNewTimeStepClone(geometry, steps->GetMinimumTimePoint(t), steps->GetMaximumTimePoint(t));
      return own.GetPointer();
    }
    catch (const Exception&)
    {
      // Bounds an arbitrary geometry refuses: evenly spaced steps then.
    }
  }
  auto own = ProportionalTimeGeometry::New();
  own->Initialize(geometry, count);
  own->SetFirstTimePointAndStepDuration(first, duration > 0 ? duration : own->GetStepDuration());
  return own.GetPointer();
}

// The time geometry of the visible node of the storages whose data has the
// most time steps, when that is more than steps; else steps.
const TimeGeometry* MostVisibleSteps(const std::vector<const DataStorage*>& storages, const TimeGeometry* steps)
{
  const TimeGeometry* most = steps;
  for (const DataStorage* storage : storages)
  {
    // Held: the query's result lives only as long as its pointer.
    const DataStorage::SetOfObjects::ConstPointer all = storage->GetAll();
    for (const DataNode::Pointer& node : *all)
    {
      if (node.IsNull() || !node->IsVisible(nullptr))
        continue;
      const BaseData* data = node->GetData();
      const TimeGeometry* geometry = data ? data->GetTimeGeometry() : nullptr;
      if (geometry && geometry->IsValid() && geometry->CountTimeSteps() > most->CountTimeSteps())
        most = geometry;
    }
  }
  return most;
}
} // namespace

struct RenderingManager::Impl
{
  struct Entry
  {
    vtkSmartPointer<vtkRenderWindow> window;
    BaseRenderer::Pointer renderer;
    unsigned long sliceObserver = 0;
    bool pending = false;
    bool rendering = false;
  };

  std::vector<Entry> entries;
  Scheduler scheduler;
  bool flushQueued = false;
  TimeNavigationController::Pointer timeNavigation = TimeNavigationController::New();
  itk::SmartPointer<DataStorage> storage;
  // The thread that set the storage, the GUI thread.
  std::thread::id guiThread;
  bool constrainedPanningZooming = true;

  // With a scheduler, every node added to or removed from the storage and
  // every change of one of its nodes (its properties, such as "visible",
  // "opacity", "color", "levelwindow" or "layer", or its data) requests the
  // windows whose renderers show the storage, coalesced like any request.
  // Changes made by the mappers while a window renders are served by that
  // render; changes made in another thread are handed to the scheduler.
  RenderingManager* manager = nullptr;

  void ListenToStorage(bool listen)
  {
    if (!storage)
      return;
    const MessageDelegate1<Impl, const DataNode*> delegate(this, &Impl::OnNodeChanged);
    for (auto* event : { &storage->AddNodeEvent, &storage->RemoveNodeEvent, &storage->ChangedNodeEvent })
    {
      if (listen)
        event->AddListener(delegate);
      else
        event->RemoveListener(delegate);
    }
  }

  void OnNodeChanged(const DataNode*)
  {
    if (!scheduler)
      return;
    if (std::this_thread::get_id() != guiThread)
    {
      scheduler([this] { RequestStorageWindows(); });
      return;
    }
    RequestStorageWindows();
  }

  void RequestStorageWindows()
  {
    // A mapper that changes its node while its window renders (a renderer's
    // property list created on first use, a default set) is served by that
    // render; requesting another would redraw for ever.
    if (std::any_of(entries.begin(), entries.end(), [](const Entry& entry) { return entry.rendering; }))
      return;
    for (vtkRenderWindow* window : manager->GetAllRegisteredRenderWindows())
      if (Entry* entry = Find(window))
        if (storage && entry->renderer->GetDataStorage() == storage.GetPointer())
          manager->RequestUpdate(window);
  }

  Entry* Find(const vtkRenderWindow* window)
  {
    for (Entry& entry : entries)
      if (entry.window.GetPointer() == window)
        return &entry;
    return nullptr;
  }

  static bool Matches(const Entry& entry, RequestType type)
  {
    const MapperSlotId slot = entry.renderer->GetMapperID();
    switch (type)
    {
      case REQUEST_UPDATE_2DWINDOWS:
        return slot == BaseRenderer::Standard2D;
      case REQUEST_UPDATE_3DWINDOWS:
        return slot == BaseRenderer::Standard3D;
      default:
        return true;
    }
  }
};

RenderingManager::RenderingManager()
  : m_Impl(std::make_unique<Impl>())
{
  m_Impl->manager = this;
  // The selected time reaches every renderer.
  auto command = itk::FunctionCommand::New();
  command->SetCallback([this](const itk::EventObject&) {
    const TimePointType time = m_Impl->timeNavigation->GetSelectedTimePoint();
    for (Impl::Entry& entry : m_Impl->entries)
      entry.renderer->SetTime(time);
    RequestUpdateAll();
  });
  m_Impl->timeNavigation->AddObserver(TimeEvent(), command);
}

RenderingManager::~RenderingManager()
{
  m_Impl->ListenToStorage(false);
}

RenderingManager* RenderingManager::GetInstance()
{
  // Leaked: render windows may unregister from static destructors.
  static RenderingManager* instance = [] {
    auto* manager = new RenderingManager;
    manager->Register();
    return manager;
  }();
  return instance;
}

void RenderingManager::AddRenderWindow(vtkRenderWindow* window, BaseRenderer* renderer)
{
  if (!window || !renderer)
    return;
  RemoveRenderWindow(window);
  Impl::Entry entry;
  entry.window = window;
  entry.renderer = renderer;
  if (!renderer->GetDataStorage() && m_Impl->storage)
    renderer->SetDataStorage(m_Impl->storage);
  renderer->SetTime(m_Impl->timeNavigation->GetSelectedTimePoint());
  // A new slice of a 2D view changes that view and the 3D views' planes.
  auto command = itk::FunctionCommand::New();
  command->SetCallback([this, window](const itk::EventObject&) {
    RequestUpdate(window);
    RequestUpdateAll(REQUEST_UPDATE_3DWINDOWS);
  });
  entry.sliceObserver = renderer->GetSliceNavigationController()->AddObserver(GeometrySliceEvent(), command);
  m_Impl->entries.push_back(entry);
  this->Modified();
}

void RenderingManager::RemoveRenderWindow(vtkRenderWindow* window)
{
  auto& entries = m_Impl->entries;
  const auto it = std::find_if(
    entries.begin(), entries.end(), [window](const Impl::Entry& entry) { return entry.window.GetPointer() == window; });
  if (it == entries.end())
    return;
  it->renderer->GetSliceNavigationController()->RemoveObserver(it->sliceObserver);
  entries.erase(it);
  this->Modified();
}

bool RenderingManager::IsRegistered(const vtkRenderWindow* window) const
{
  return m_Impl->Find(window) != nullptr;
}

BaseRenderer* RenderingManager::GetRenderer(const vtkRenderWindow* window) const
{
  Impl::Entry* entry = m_Impl->Find(window);
  return entry ? entry->renderer.GetPointer() : nullptr;
}

std::vector<vtkRenderWindow*> RenderingManager::GetAllRegisteredRenderWindows() const
{
  std::vector<vtkRenderWindow*> windows;
  for (const Impl::Entry& entry : m_Impl->entries)
    windows.push_back(entry.window);
  return windows;
}

std::vector<BaseRenderer*> RenderingManager::GetAllRegisteredRenderers() const
{
  std::vector<BaseRenderer*> renderers;
  for (const Impl::Entry& entry : m_Impl->entries)
    renderers.push_back(entry.renderer);
  return renderers;
}

void RenderingManager::SetScheduler(Scheduler scheduler)
{
  m_Impl->scheduler = std::move(scheduler);
}

bool RenderingManager::HasScheduler() const
{
  return static_cast<bool>(m_Impl->scheduler);
}

void RenderingManager::RequestUpdate(vtkRenderWindow* window)
{
  Impl::Entry* entry = m_Impl->Find(window);
  if (!entry)
    return;
  if (!m_Impl->scheduler)
  {
    ForceImmediateUpdate(window);
    return;
  }
  entry->pending = true;
  if (m_Impl->flushQueued)
    return;
  m_Impl->flushQueued = true;
  m_Impl->scheduler([this] {
    m_Impl->flushQueued = false;
    // Windows rendered or removed since the request are no longer pending.
    std::vector<vtkRenderWindow*> due;
    for (Impl::Entry& pending : m_Impl->entries)
      if (pending.pending)
        due.push_back(pending.window);
    for (vtkRenderWindow* dueWindow : due)
      if (Impl::Entry* current = m_Impl->Find(dueWindow))
        if (current->pending)
          ForceImmediateUpdate(dueWindow);
  });
}

void RenderingManager::RequestUpdateAll(RequestType type)
{
  for (vtkRenderWindow* window : GetAllRegisteredRenderWindows())
    if (Impl::Entry* entry = m_Impl->Find(window))
      if (Impl::Matches(*entry, type))
        RequestUpdate(window);
}

void RenderingManager::ForceImmediateUpdate(vtkRenderWindow* window)
{
  Impl::Entry* entry = m_Impl->Find(window);
  if (!entry)
    return;
  entry->pending = false;
  // A request from inside this window's render (a mapper or observer that
  // changes what is shown) is served by the render under way.
  if (entry->rendering)
    return;
  entry->rendering = true;
  // Hold both: a mapper or observer may remove the window while it renders.
  BaseRenderer::Pointer renderer = entry->renderer;
  vtkSmartPointer<vtkRenderWindow> held = entry->window;
  renderer->Render();
  if (Impl::Entry* after = m_Impl->Find(held))
    after->rendering = false;
}

void RenderingManager::ForceImmediateUpdateAll(RequestType type)
{
  for (vtkRenderWindow* window : GetAllRegisteredRenderWindows())
    if (Impl::Entry* entry = m_Impl->Find(window))
      if (Impl::Matches(*entry, type))
        ForceImmediateUpdate(window);
}

bool RenderingManager::IsUpdatePending(const vtkRenderWindow* window) const
{
  Impl::Entry* entry = m_Impl->Find(window);
  return entry && entry->pending;
}

bool RenderingManager::InitializeViews(const TimeGeometry* geometry, RequestType type, bool resetCamera)
{
  if (!geometry || geometry->CountTimeSteps() == 0 || !geometry->IsValid())
    return false;
  // Renderers first: the time event below requests every window.
  std::vector<BaseRenderer::Pointer> renderers;
  for (const Impl::Entry& entry : m_Impl->entries)
    if (Impl::Matches(entry, type))
      renderers.push_back(entry.renderer);
  const auto box = geometry->GetBoundingBoxInWorld();
  for (const BaseRenderer::Pointer& renderer : renderers)
  {
    if (renderer->GetMapperID() == BaseRenderer::Standard2D)
    {
      SliceNavigationController* navigation = renderer->GetSliceNavigationController();
      navigation->SetInputWorldTimeGeometry(geometry);
      navigation->Update();
      if (resetCamera)
        renderer->ResetCamera();
    }
    else if (resetCamera)
    {
      double bounds[6];
      for (int i = 0; i < 6; ++i)
        bounds[i] = box[i];
      renderer->GetVtkRenderer()->ResetCamera(bounds);
    }
  }
  // A series that stays visible keeps its time steps when the views are
  // fitted to data of fewer (a 3D image): its time can still be stepped.
  std::vector<const DataStorage*> storages;
  for (const BaseRenderer::Pointer& renderer : renderers)
    if (const DataStorage* storage = renderer->GetDataStorage())
      if (std::find(storages.begin(), storages.end(), storage) == storages.end())
        storages.push_back(storage);
  const TimeGeometry* steps = MostVisibleSteps(storages, geometry);
  if (steps == geometry)
    m_Impl->timeNavigation->SetInputWorldTimeGeometry(geometry);
  else
    m_Impl->timeNavigation->SetInputWorldTimeGeometry(OverTimeStepsOf(geometry->GetGeometryForTimeStep(0), steps));
  for (const BaseRenderer::Pointer& renderer : renderers)
    if (vtkRenderWindow* window = renderer->GetRenderWindow())
      RequestUpdate(window);
  return true;
}

TimeGeometry::Pointer RenderingManager::ComputeBoundingGeometry(const DataStorage* storage)
{
  if (!storage)
    return nullptr;
  struct Candidate
  {
    const BaseData* data;
    const TimeGeometry* geometry;
    bool image;
  };
  std::vector<Candidate> candidates;
  // Held: the query's result lives only as long as its pointer.
  const DataStorage::SetOfObjects::ConstPointer all = storage->GetAll();
  for (const DataNode::Pointer& node : *all)
  {
    if (node.IsNull() || !node->IsVisible(nullptr))
      continue;
    bool include = true;
    if (node->GetBoolProperty("includeInBoundingBox", include) && !include)
      continue;
    BaseData* data = node->GetData();
    // Point sets bring their bounds up to date here.
    const TimeGeometry* geometry = data ? data->GetUpdatedTimeGeometry() : nullptr;
    if (!geometry || geometry->CountTimeSteps() == 0 || !geometry->IsValid())
      continue;
    const bool image = dynamic_cast<const Image*>(data) != nullptr;
    if (!image && data->IsEmpty())
      continue;
    candidates.push_back(Candidate{ data, geometry, image });
  }
  if (candidates.empty())
    return nullptr;

  double box[6] = { std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                    std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                    std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest() };
  const TimeGeometry* mostSteps = candidates.front().geometry;
  double spacing = std::numeric_limits<double>::max();
  for (const Candidate& candidate : candidates)
  {
    const auto bounds = candidate.geometry->GetBoundingBoxInWorld();
    for (int axis = 0; axis < 3; ++axis)
    {
      box[2 * axis] = std::min(box[2 * axis], bounds[2 * axis]);
      box[2 * axis + 1] = std::max(box[2 * axis + 1], bounds[2 * axis + 1]);
    }
    if (candidate.geometry->CountTimeSteps() > mostSteps->CountTimeSteps())
      mostSteps = candidate.geometry;
    if (candidate.image)
    {
      const Vector3D imageSpacing = candidate.data->GetGeometry(0)->GetSpacing();
      for (int axis = 0; axis < 3; ++axis)
        spacing = std::min(spacing, imageSpacing[axis]);
    }
  }

  // An image that holds everything else gives its own lattice.
  const double tolerance = 1e-6;
  for (const Candidate& candidate : candidates)
  {
    if (!candidate.image)
      continue;
    const auto bounds = candidate.geometry->GetBoundingBoxInWorld();
    bool containsAll = true;
    for (int axis = 0; axis < 3; ++axis)
      containsAll = containsAll && bounds[2 * axis] <= box[2 * axis] + tolerance &&
                    bounds[2 * axis + 1] >= box[2 * axis + 1] - tolerance;
    if (containsAll && candidate.geometry->CountTimeSteps() >= mostSteps->CountTimeSteps())
    {
      BaseGeometry::Pointer step0 = candidate.geometry->GetGeometryForTimeStep(0);
      // On the world's axes, so that the views show the same whatever the
      // voxel order of the image that holds the others.
      return OverTimeStepsOf(SliceNavigationController::WorldAlignedGeometry(step0), candidate.geometry);
    }
  }

  if (spacing == std::numeric_limits<double>::max() || spacing <= 0)
    spacing = 1.0;
  auto geometry = Geometry3D::New();
  itk::Matrix<ScalarType, 3, 3> matrix;
  matrix.SetIdentity();
  matrix *= spacing;
  Point3D origin;
  ScalarType bounds[6];
  for (int axis = 0; axis < 3; ++axis)
  {
    // Voxel centres from half a voxel inside the box's low face.
    origin[axis] = box[2 * axis] + 0.5 * spacing;
    bounds[2 * axis] = 0;
    bounds[2 * axis + 1] = std::max(1.0, std::ceil((box[2 * axis + 1] - box[2 * axis]) / spacing - 1e-9));
  }
  geometry->SetIndexToWorldTransformByMatrix(matrix, origin);
  geometry->SetBounds(bounds);
  geometry->SetImageGeometry(true);
  return OverTimeStepsOf(geometry, mostSteps);
}

bool RenderingManager::InitializeViewsByBoundingObjects(const DataStorage* storage)
{
  TimeGeometry::Pointer geometry = ComputeBoundingGeometry(storage);
  if (geometry.IsNull())
    return false;
  return InitializeViews(geometry);
}

TimeNavigationController* RenderingManager::GetTimeNavigationController() const
{
  return m_Impl->timeNavigation;
}

void RenderingManager::SetConstrainedPanningZooming(bool constrained)
{
  m_Impl->constrainedPanningZooming = constrained;
}

bool RenderingManager::GetConstrainedPanningZooming() const
{
  return m_Impl->constrainedPanningZooming;
}

void RenderingManager::SetDataStorage(DataStorage* storage)
{
  if (m_Impl->storage.GetPointer() == storage)
    return;
  m_Impl->ListenToStorage(false);
  m_Impl->storage = storage;
  m_Impl->guiThread = std::this_thread::get_id();
  m_Impl->ListenToStorage(true);
  for (Impl::Entry& entry : m_Impl->entries)
    entry.renderer->SetDataStorage(storage);
  this->Modified();
}

DataStorage* RenderingManager::GetDataStorage() const
{
  return m_Impl->storage;
}
} // namespace vrex
