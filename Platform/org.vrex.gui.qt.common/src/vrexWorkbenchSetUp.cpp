#include "vrexWorkbenchSetUp.h"

#include "vrexDataStorageService.h"
#include "vrexRenderWindowPartTracker.h"

#include <ctkPluginContext.h>
#include <ctkPluginFramework.h>
#include <orvaneIPerspectiveRegistry.h>
#include <orvaneIWorkbenchWindow.h>
#include <orvanePerspectiveDescriptor.h>

#include <algorithm>
#include <vector>

namespace vrex
{
const char* const WorkbenchSetUp::DataStorageServiceName = "org.vrex.service.IDataStorageService";
const char* const WorkbenchSetUp::EditorPerspectiveId = "org.vrex.vrexworkbench.perspectives.editor";
const char* const WorkbenchSetUp::DefaultPerspectiveId = "org.vrex.vrexworkbench.perspectives.default";
const char* const WorkbenchSetUp::DataManagerViewId = "org.vrex.views.datamanager";
const char* const WorkbenchSetUp::StdMultiWidgetEditorId = "org.vrex.editors.stdmultiwidget";

namespace
{
std::vector<WorkbenchSetUp*>& SetUps()
{
  static std::vector<WorkbenchSetUp*> setUps;
  return setUps;
}
} // namespace

struct WorkbenchSetUp::Impl
{
  ctkPluginFramework* framework = nullptr;
  std::unique_ptr<DataStorageService> service;
  ctkServiceRegistration registration;
  orvane::IWorkbench::Pointer workbench;
  std::unique_ptr<RenderWindowPartTracker> tracker;
  QString displayEditorId = StdMultiWidgetEditorId;
};

QStringList WorkbenchSetUp::BuiltInPlugins()
{
  return { "org.vrex.gui.qt.common", "org.vrex.gui.qt.datamanager", "org.vrex.gui.common",
           "org.vrex.gui.qt.extapplication" };
}

WorkbenchSetUp::WorkbenchSetUp(ctkPluginFramework* framework) : d(new Impl)
{
  d->framework = framework;
  d->service.reset(new DataStorageService);
  if (framework != nullptr)
  {
    for (const QString& name : BuiltInPlugins())
      framework->addBuiltInPlugin(name);
    d->registration = framework->getPluginContext()->registerService(DataStorageServiceName, d->service.get());
  }
  SetUps().push_back(this);
}

WorkbenchSetUp::~WorkbenchSetUp()
{
  Detach();
  auto& setUps = SetUps();
  setUps.erase(std::remove(setUps.begin(), setUps.end(), this), setUps.end());
  d->registration.unregister();
}

WorkbenchSetUp* WorkbenchSetUp::GetCurrent()
{
  return SetUps().empty() ? nullptr : SetUps().back();
}

IDataStorageService* WorkbenchSetUp::LookUpDataStorageService()
{
  WorkbenchSetUp* setUp = GetCurrent();
  if (setUp == nullptr || setUp->d->framework == nullptr)
    return nullptr;
  ctkPluginContext* context = setUp->d->framework->getPluginContext();
  const ctkServiceReference reference = context->getServiceReference(DataStorageServiceName);
  return reference ? context->getService<IDataStorageService>(reference) : nullptr;
}

void WorkbenchSetUp::Attach(orvane::IWorkbench::Pointer workbench)
{
  Detach();
  if (!workbench)
    return;
  d->workbench = workbench;
  orvane::IPerspectiveRegistry* perspectives = workbench->GetPerspectiveRegistry();
  perspectives->RegisterPerspective(
    orvane::IPerspectiveDescriptor::Pointer(new orvane::PerspectiveDescriptor(EditorPerspectiveId, "Editor", true)));
  perspectives->RegisterPerspective(orvane::IPerspectiveDescriptor::Pointer(
    new orvane::PerspectiveDescriptor(DefaultPerspectiveId, "Default", false, { DataManagerViewId })));
  perspectives->SetDefaultPerspective(DefaultPerspectiveId);
  const orvane::IWorkbenchWindow::Pointer window = workbench->GetActiveWorkbenchWindow();
  if (window && window->GetActivePage())
    d->tracker.reset(new RenderWindowPartTracker(window->GetActivePage()));
}

void WorkbenchSetUp::Detach()
{
  d->tracker.reset();
  d->workbench = nullptr;
}

ctkPluginFramework* WorkbenchSetUp::GetFramework() const
{
  return d->framework;
}

DataStorageService* WorkbenchSetUp::GetDataStorageService() const
{
  return d->service.get();
}

RenderWindowPartTracker* WorkbenchSetUp::GetRenderWindowPartTracker() const
{
  return d->tracker.get();
}

QString WorkbenchSetUp::GetDisplayEditorId() const
{
  return d->displayEditorId;
}

void WorkbenchSetUp::SetDisplayEditorId(const QString& editorId)
{
  d->displayEditorId = editorId;
}
} // namespace vrex
