/*
 * Connects the data storage service, the plugin framework and the workbench for the lifetime of
 * one WorkbenchSetUp. The constructor registers the service and the built-in plugins; Attach then
 * gives a workbench its state store, its two perspectives and a tracker for the active page, and
 * Detach takes the store and the tracker back. Living set-ups are kept in a list whose last entry
 * is the current one, and the static lookup of the service starts from there.
 */
#include "vrexWorkbenchSetUp.h"

#include "vrexDataStorageService.h"
#include "vrexRenderWindowPartTracker.h"

#include <QvrexWheelGuard.h>

#include <ctkPluginContext.h>
#include <ctkPluginFramework.h>
#include <orvaneIPerspectiveRegistry.h>
#include <orvaneIWorkbenchStateStore.h>
#include <orvaneIWorkbenchWindow.h>
#include <orvanePerspectiveDescriptor.h>
#include <orvaneWorkbench.h>
#include <vrexCoreServices.h>
#include <vrexIPreferences.h>
#include <vrexIPreferencesService.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace vrex
{
const char* const WorkbenchSetUp::DataStorageServiceName = "org.vrex.service.IDataStorageService";
const char* const WorkbenchSetUp::EditorPerspectiveId = "org.vrex.vrexworkbench.perspectives.editor";
const char* const WorkbenchSetUp::DefaultPerspectiveId = "org.vrex.vrexworkbench.perspectives.default";
const char* const WorkbenchSetUp::DataManagerViewId = "org.vrex.views.datamanager";
const char* const WorkbenchSetUp::StdMultiWidgetEditorId = "org.vrex.editors.stdmultiwidget";
const char* const WorkbenchSetUp::StateNodeName = "org.orvane.ui.workbench";

namespace
{
// Set-ups in order of construction, not owned. When the newest goes, the one before it becomes
// current again.
std::vector<WorkbenchSetUp*>& SetUps()
{
  static std::vector<WorkbenchSetUp*> setUps;
  return setUps;
}

// The workbench's state (the dock layout of each perspective) in the
// preferences node "org.orvane.ui.workbench", flushed at every write so that
// a later run on the same preferences file finds it.
class PreferencesStateStore : public orvane::IWorkbenchStateStore
{
public:
  // Values are stored as Base64 because the preferences hold strings and the state is arbitrary
  // bytes. A missing key yields an empty string, which decodes to an empty array.
  QByteArray Read(const QString& key) const override
  {
    const std::string value = Node()->Get(key.toStdString(), std::string());
    return QByteArray::fromBase64(QByteArray::fromStdString(value));
  }
  void Write(const QString& key, const QByteArray& value) override
  {
    Node()->Put(key.toStdString(), value.toBase64().toStdString());
    try
    {
      CoreServices::GetPreferencesService()->Flush();
    }
    catch (const std::exception&)
    {
      // Kept in memory; the preferences service reported the failed write.
    }
  }

private:
  static IPreferences* Node()
  {
    return CoreServices::GetPreferencesService()->GetSystemPreferences()->Node(WorkbenchSetUp::StateNodeName);
  }
};
} // namespace

struct WorkbenchSetUp::Impl
{
  // Not owned, and may be null: the service object then still exists, but it is not registered and
  // LookUpDataStorageService returns null.
  ctkPluginFramework* framework = nullptr;
  std::unique_ptr<DataStorageService> service;
  ctkServiceRegistration registration;
  orvane::IWorkbench::Pointer workbench;
  std::unique_ptr<RenderWindowPartTracker> tracker;
  // Attach lends the workbench a bare pointer to this member, so Detach has to run before the Impl
  // goes.
  PreferencesStateStore stateStore;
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
  // One wheel rule for every view, editor and dialog of the program.
  QvrexWheelGuard::InstallOnApplication();
  SetUps().push_back(this);
}

// Detach comes first, while the state store still exists. The service is unregistered here, before
// the members, and with them the service object, are destroyed.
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

// Asks the framework's service registry rather than returning the member, so the result is what a
// plugin would get under the same name. Null if there is no set-up, no framework or no registered
// service.
IDataStorageService* WorkbenchSetUp::LookUpDataStorageService()
{
  WorkbenchSetUp* setUp = GetCurrent();
  if (setUp == nullptr || setUp->d->framework == nullptr)
    return nullptr;
  ctkPluginContext* context = setUp->d->framework->getPluginContext();
  const ctkServiceReference reference = context->getServiceReference(DataStorageServiceName);
  return reference ? context->getService<IDataStorageService>(reference) : nullptr;
}

// Replaces an earlier attachment. A null workbench therefore just detaches.
void WorkbenchSetUp::Attach(orvane::IWorkbench::Pointer workbench)
{
  Detach();
  if (!workbench)
    return;
  d->workbench = workbench;
  if (auto* concrete = dynamic_cast<orvane::Workbench*>(workbench.GetPointer()))
    concrete->SetStateStore(&d->stateStore);
  orvane::IPerspectiveRegistry* perspectives = workbench->GetPerspectiveRegistry();
  perspectives->RegisterPerspective(
    orvane::IPerspectiveDescriptor::Pointer(new orvane::PerspectiveDescriptor(EditorPerspectiveId, "Editor", true)));
  perspectives->RegisterPerspective(orvane::IPerspectiveDescriptor::Pointer(
    new orvane::PerspectiveDescriptor(DefaultPerspectiveId, "Default", false, { DataManagerViewId })));
  perspectives->SetDefaultPerspective(DefaultPerspectiveId);
  // Without an active window or page no tracker is made, and GetRenderWindowPartTracker returns
  // null until a later Attach finds one.
  const orvane::IWorkbenchWindow::Pointer window = workbench->GetActiveWorkbenchWindow();
  if (window && window->GetActivePage())
    d->tracker.reset(new RenderWindowPartTracker(window->GetActivePage()));
}

void WorkbenchSetUp::Detach()
{
  d->tracker.reset();
  // The workbench may outlive the set-up; it falls back to its own store.
  if (auto* concrete = dynamic_cast<orvane::Workbench*>(d->workbench.GetPointer()))
  {
    // Takes back only its own store; if another one has been set since Attach, that one stays in
    // place.
    if (concrete->GetStateStore() == &d->stateStore)
      concrete->SetStateStore(nullptr);
  }
  // The tracker and the store are released by now, so a second call, such as the destructor's
  // after an explicit Detach, finds nothing left to do.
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
