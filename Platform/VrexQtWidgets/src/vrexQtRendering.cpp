/*
 * Passes the render windows' requests on to the one RenderingManager, so that callers need only
 * the forward declarations of the header. It also gives the manager a scheduler that runs its
 * tasks from the Qt event loop, installed when the application object is created.
 */
#include "vrexQtRendering.h"

#include <vrexRenderingManager.h>
#include <vrexTimeNavigationController.h>

#include <QCoreApplication>
#include <QTimer>

namespace vrex::qt
{
void RegisterRenderWindow(vtkRenderWindow* window, BaseRenderer* renderer)
{
  RenderingManager::GetInstance()->AddRenderWindow(window, renderer);
}

void UnregisterRenderWindow(vtkRenderWindow* window)
{
  RenderingManager::GetInstance()->RemoveRenderWindow(window);
}

void RequestUpdate(vtkRenderWindow* window)
{
  RenderingManager::GetInstance()->RequestUpdate(window);
}

void ForceImmediateUpdate(vtkRenderWindow* window)
{
  RenderingManager::GetInstance()->ForceImmediateUpdate(window);
}

bool IsPanningZoomingConstrained()
{
  return RenderingManager::GetInstance()->GetConstrainedPanningZooming();
}

double GetSelectedTimePoint()
{
  return RenderingManager::GetInstance()->GetTimeNavigationController()->GetSelectedTimePoint();
}

void InitializeViews(const DataStorage* storage)
{
  // Without a storage nothing is fitted and the views stay as they are.
  if (storage)
    RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);
}
} // namespace vrex::qt

namespace
{
// Update requests of one event-loop turn render each window once: the
// manager queues its rendering as one zero-delay timer.
void InstallEventLoopScheduler()
{
  vrex::RenderingManager::GetInstance()->SetScheduler([](vrex::RenderingManager::Task task) {
    // With the application as context object, the task runs in the application's thread and is
    // dropped if the application goes first.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(task));
  });
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallEventLoopScheduler)
