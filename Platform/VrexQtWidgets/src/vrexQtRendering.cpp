#include "vrexQtRendering.h"

#include <vrexBaseData.h>
#include <vrexBaseRenderer.h>
#include <vrexDataStorage.h>
#include <vrexSliceNavigationController.h>

#include <QCoreApplication>
#include <QTimer>

#include <vtkRenderWindow.h>

#include <map>
#include <set>

namespace vrex::qt
{
namespace
{
std::map<vtkRenderWindow*, BaseRenderer*>& Windows()
{
  static std::map<vtkRenderWindow*, BaseRenderer*> windows;
  return windows;
}

std::set<vtkRenderWindow*>& Pending()
{
  static std::set<vtkRenderWindow*> pending;
  return pending;
}
} // namespace

void RegisterRenderWindow(vtkRenderWindow* window, BaseRenderer* renderer)
{
  Windows()[window] = renderer;
}

void UnregisterRenderWindow(vtkRenderWindow* window)
{
  Windows().erase(window);
  Pending().erase(window);
}

void RequestUpdate(vtkRenderWindow* window)
{
  if (!Windows().count(window))
    return;
  const bool first = Pending().empty();
  Pending().insert(window);
  if (first)
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
      const std::set<vtkRenderWindow*> windows = Pending();
      Pending().clear();
      for (vtkRenderWindow* w : windows)
        ForceImmediateUpdate(w);
    });
}

void ForceImmediateUpdate(vtkRenderWindow* window)
{
  if (Windows().count(window))
    window->Render();
}

bool IsPanningZoomingConstrained()
{
  return true;
}

double GetSelectedTimePoint()
{
  return 0.0;
}

void InitializeViews(const DataStorage* storage)
{
  if (!storage)
    return;
  const TimeGeometry* geometry = nullptr;
  auto all = storage->GetAll();
  for (const auto& node : *all)
    if (node->GetData() && node->GetData()->GetTimeGeometry() && node->GetData()->GetTimeGeometry()->IsValid())
    {
      geometry = node->GetData()->GetTimeGeometry();
      break;
    }
  if (!geometry)
    return;
  for (const auto& entry : Windows())
  {
    entry.second->GetSliceNavigationController()->SetInputWorldTimeGeometry(geometry);
    entry.second->GetSliceNavigationController()->Update();
  }
}
} // namespace vrex::qt
