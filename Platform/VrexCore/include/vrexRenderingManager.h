#ifndef VREXRENDERINGMANAGER_H
#define VREXRENDERINGMANAGER_H

#include "vrexBaseRenderer.h"
#include "vrexCommon.h"
#include "vrexCoreExports.h"
#include "vrexTimeGeometry.h"

#include <itkObject.h>

#include <functional>
#include <memory>
#include <vector>

class vtkRenderWindow;

namespace vrex
{
class DataStorage;
class TimeNavigationController;

// The process-wide list of render windows and their renderers, and the one
// place that renders them.
// - Requests (RequestUpdate, RequestUpdateAll) are coalesced: every window
//   asked for renders once in the next turn of the event loop. The GUI
//   layer installs the scheduler that queues a callable for that turn (for
//   example a zero-delay timer); without one, a request renders at once.
// - ForceImmediateUpdate(All) render at once and clear pending requests of
//   the windows they render.
// - A window removed from the manager is never rendered by it again, also
//   when a request for it is pending.
// - The time navigation controller's time is pushed into every renderer;
//   slice changes of a 2D renderer request its window and the 3D windows
//   (which show the 2D planes).
// The manager keeps the windows and renderers it holds alive until they
// are removed. Leaked on purpose (see CoreObjectFactory). GUI thread only.
class VREXCORE_EXPORT RenderingManager : public itk::Object
{
public:
  vrexClassMacro(RenderingManager, itk::Object);

  enum RequestType
  {
    REQUEST_UPDATE_ALL = 0,
    REQUEST_UPDATE_2DWINDOWS = 1,
    REQUEST_UPDATE_3DWINDOWS = 2
  };

  using Task = std::function<void()>;
  // Queues the task for the next turn of the event loop.
  using Scheduler = std::function<void(Task)>;

  static RenderingManager* GetInstance();

  // The renderer draws into the window (BaseRenderer::New(name, window)).
  // It gets the manager's data storage when it has none and the manager's
  // selected time. Adding a window again replaces its renderer.
  void AddRenderWindow(vtkRenderWindow* window, BaseRenderer* renderer);
  void RemoveRenderWindow(vtkRenderWindow* window);
  bool IsRegistered(const vtkRenderWindow* window) const;
  // Null for a window that is not registered.
  BaseRenderer* GetRenderer(const vtkRenderWindow* window) const;
  // In the order of registration.
  std::vector<vtkRenderWindow*> GetAllRegisteredRenderWindows() const;
  std::vector<BaseRenderer*> GetAllRegisteredRenderers() const;

  // An empty scheduler restores rendering at once. Pending requests are
  // kept; they render when the task already queued runs.
  void SetScheduler(Scheduler scheduler);
  bool HasScheduler() const;

  void RequestUpdate(vtkRenderWindow* window);
  void RequestUpdateAll(RequestType type = REQUEST_UPDATE_ALL);
  void ForceImmediateUpdate(vtkRenderWindow* window);
  void ForceImmediateUpdateAll(RequestType type = REQUEST_UPDATE_ALL);
  // True while a request of the window waits for its turn.
  bool IsUpdatePending(const vtkRenderWindow* window) const;

  // Every 2D renderer of the type's windows steps through the geometry
  // (its slice navigation controller gets it and selects its centre
  // slice), the time navigation controller gets it (over the time steps of
  // the visible node of the windows' storages that has the most, when that
  // is more than the geometry has: a series that is shown can still be
  // stepped), the cameras are reset when resetCamera is true (3D cameras to
  // the geometry's world box), and the windows are requested. A null or
  // invalid geometry is ignored (false).
  bool InitializeViews(const TimeGeometry* geometry,
                       RequestType type = REQUEST_UPDATE_ALL,
                       bool resetCamera = true);
  // InitializeViews with the bounding geometry of the storage's visible
  // nodes that have data (nodes with "includeInBoundingBox" false are left
  // out): the image's own time geometry on the world's axes
  // (SliceNavigationController::WorldAlignedGeometry) when one image contains
  // all the others, otherwise an axis-aligned geometry
  // around them with the finest spacing among the images (1 mm without
  // images) and the time steps of the node with the most. False when there
  // is nothing to bound.
  bool InitializeViewsByBoundingObjects(const DataStorage* storage);
  // The bounding geometry InitializeViewsByBoundingObjects uses; null when
  // there is nothing to bound.
  static TimeGeometry::Pointer ComputeBoundingGeometry(const DataStorage* storage);

  TimeNavigationController* GetTimeNavigationController() const;

  // Whether interactors keep panning and zooming within the data.
  void SetConstrainedPanningZooming(bool constrained);
  bool GetConstrainedPanningZooming() const;

  // Also given to every registered renderer.
  void SetDataStorage(DataStorage* storage);
  DataStorage* GetDataStorage() const;

protected:
  RenderingManager();
  ~RenderingManager() override;

private:
  RenderingManager(const RenderingManager&) = delete;
  RenderingManager& operator=(const RenderingManager&) = delete;

  struct Impl;
  std::unique_ptr<Impl> m_Impl;
};
} // namespace vrex

#endif
