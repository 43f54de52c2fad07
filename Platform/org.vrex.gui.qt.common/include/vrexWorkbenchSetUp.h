#ifndef VREXWORKBENCHSETUP_H
#define VREXWORKBENCHSETUP_H

#include "org_vrex_gui_qt_common_Export.h"

#include <orvaneIWorkbench.h>

#include <QString>
#include <QStringList>

#include <memory>

class ctkPluginFramework;

namespace vrex
{
class DataStorageService;
class IDataStorageService;
class RenderWindowPartTracker;

// What the workbench program and the test harness set up alike, so that a
// plug-in meets the same workbench in both:
// - the built-in plug-ins "org.vrex.gui.qt.common",
//   "org.vrex.gui.qt.datamanager", "org.vrex.gui.common" and
//   "org.vrex.gui.qt.extapplication", so that manifests requiring them resolve;
// - the data-storage service (one storage), registered in the framework's
//   context under "org.vrex.service.IDataStorageService";
// - once the workbench exists (Attach): the perspectives
//   "org.vrex.vrexworkbench.perspectives.editor" (editor area only) and
//   "org.vrex.vrexworkbench.perspectives.default" (the data manager and the
//   views opened last; the default), the tracking of the page's active
//   render-window part, and the workbench's state store: the perspective
//   layouts in the preferences node "org.orvane.ui.workbench" (flushed at
//   each write), so that a later run on the same preferences file restores
//   them;
// - the id of the display editor GetRenderWindowPart(OPEN) opens;
// - the application's wheel rule (QvrexWheelGuard): value widgets without
//   the keyboard focus pass the wheel on to their scroll area.
// The set-up alive last is the process's current one (GetCurrent), which
// QvrexAbstractView asks for the service and the editor id. GUI thread only.
class ORG_VREX_GUI_QT_COMMON_EXPORT WorkbenchSetUp
{
public:
  static const char* const DataStorageServiceName;
  static const char* const EditorPerspectiveId;
  static const char* const DefaultPerspectiveId;
  static const char* const DataManagerViewId;
  static const char* const StdMultiWidgetEditorId;
  static const char* const StateNodeName;

  static QStringList BuiltInPlugins();

  // Adds the built-in plug-ins to framework (which must outlive the set-up)
  // and registers the data-storage service.
  explicit WorkbenchSetUp(ctkPluginFramework* framework);
  // Detaches and withdraws the service.
  ~WorkbenchSetUp();
  WorkbenchSetUp(const WorkbenchSetUp&) = delete;
  WorkbenchSetUp& operator=(const WorkbenchSetUp&) = delete;

  // The set-up created last that still lives, or null.
  static WorkbenchSetUp* GetCurrent();
  // The data-storage service the current set-up's framework answers for
  // "org.vrex.service.IDataStorageService", or null (no set-up, service withdrawn).
  static IDataStorageService* LookUpDataStorageService();

  // Registers the perspectives, starts tracking the render-window parts of
  // the workbench's page and gives an orvane::Workbench the preferences-backed
  // state store. Call Detach before the workbench goes.
  void Attach(orvane::IWorkbench::Pointer workbench);
  void Detach();

  ctkPluginFramework* GetFramework() const;
  DataStorageService* GetDataStorageService() const;
  // Null before Attach and after Detach.
  RenderWindowPartTracker* GetRenderWindowPartTracker() const;

  // The editor opened on the active data storage when a view asks for a
  // render-window part with OPEN and none is open ("org.vrex.editors.stdmultiwidget").
  QString GetDisplayEditorId() const;
  void SetDisplayEditorId(const QString& editorId);

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};
} // namespace vrex

#endif
