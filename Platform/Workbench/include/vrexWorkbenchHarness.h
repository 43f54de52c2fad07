#ifndef VREXWORKBENCHHARNESS_H
#define VREXWORKBENCHHARNESS_H

#include "vrexWorkbenchTestingExports.h"

#include "orvaneIEditorPart.h"
#include "orvaneIIntroPart.h"
#include "orvaneIQtPreferencePage.h"
#include "orvaneIViewPart.h"
#include "orvaneIWorkbenchPage.h"
#include "orvaneIWorkbenchWindow.h"
#include "orvaneMainWindowPresentation.h"
#include "orvaneWorkbench.h"

#include "vrexDataNode.h"
#include "vrexDataStorage.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class ctkPluginFramework;

namespace vrex
{
class IPreferences;
class IRenderWindowPart;
class RecordingStatusBarImplementation;
class WorkbenchSetUp;

namespace testing
{
class FakeRenderWindowPart;

// A real workbench for plug-in tests, shown on Qt's offscreen platform: a
// plug-in framework with the built-in plug-ins a test names, the workbench
// on the presentation the workbench program uses (docks, editor tabs), the
// workbench set-up the program runs (the toolkit's built-in plug-ins, the
// data-storage service with its storage, the perspectives, the tracking of
// render-window parts), a preferences file, and a status bar recorder. Views, editors, preference
// pages and intro parts are created exactly as in the program. Needs a
// QApplication (the Qt test main has one). GUI thread only.
class VREXWORKBENCHTESTING_EXPORT WorkbenchHarness
{
public:
  struct Options
  {
    // Plug-ins the host provides, so that manifests requiring them resolve.
    QStringList builtInPlugins;
    // The product whose intro ShowIntro opens.
    QString productId = "org.vrex.test.product";
    // Empty: $VREX_PREFERENCES_FILE (the Qt test main points it into the
    // test's temporary directory), else "preferences.xml" in the working directory.
    QString preferencesFile;
  };

  WorkbenchHarness();
  explicit WorkbenchHarness(const Options& options);
  // Closes the workbench (intro first), stops the plug-ins, flushes the preferences.
  ~WorkbenchHarness();
  WorkbenchHarness(const WorkbenchHarness&) = delete;
  WorkbenchHarness& operator=(const WorkbenchHarness&) = delete;

  // Loads one plug-in library, or every plug-in of a folder (such as the
  // build's lib/plugins), starts what can start and reads their extensions.
  // False when a problem was met (see Problems()).
  bool LoadPlugin(const QString& path);

  // Null (and a problem) when the view cannot be opened.
  orvane::IViewPart::Pointer OpenView(const QString& viewId);
  // Closes the view as closing its dock does: destroyed through its delete function.
  bool CloseView(const QString& viewId);
  orvane::IEditorPart::Pointer OpenEditor(const QString& editorId, orvane::IEditorInput::Pointer input);
  // Constructs the page of that "org.orvane.ui.preferencePages" id, calls
  // Init and CreateQtControl; the test calls PerformOk or PerformCancel. The
  // harness destroys the page at its end (or at ClosePreferencePage).
  orvane::IQtPreferencePage* OpenPreferencePage(const QString& pageId);
  void ClosePreferencePage(orvane::IQtPreferencePage* page);
  orvane::IIntroPart::Pointer ShowIntro(bool standby = false);
  // Closes an editor or the intro (or a view).
  bool Close(orvane::IWorkbenchPart::Pointer part);
  // The built-in source part partId (opened on first use) sets selection
  // on its provider, so that it travels through the selection service.
  void PostSelection(const QString& partId, orvane::ISelection::ConstPointer selection);
  // Posts the nodes as a vrex::DataNodeSelection of the data manager's part
  // "org.vrex.views.datamanager" (the harness's source part under that id
  // unless a plug-in provides the view).
  void PostDataNodeSelection(const QList<vrex::DataNode::Pointer>& nodes);
  // Opens (or activates the open) FakeRenderWindowPart: on the active
  // storage's DataStorageEditorInput for an empty name (the part a view's
  // GetRenderWindowPart(OPEN) opens), else on an input of that name, so that
  // several can be open. Null (and a problem) when it cannot be opened.
  FakeRenderWindowPart* OpenFakeRenderWindowPart(const QString& name = QString());
  // Activates the open part through the page, as switching editor tabs
  // does; null opens or activates the storage's fake part. Answers the
  // active render-window part afterwards.
  vrex::IRenderWindowPart* SetActiveRenderWindowPart(vrex::IRenderWindowPart* part = nullptr);
  vrex::IRenderWindowPart* GetActiveRenderWindowPart() const;
  // The active storage of the data-storage service.
  vrex::DataStorage::Pointer DataStorage() const;
  // Processes pending events (coalesced notifications, queued signals).
  void ProcessEvents();
  bool CloseWorkbench();

  vrex::IPreferences* Preferences() const;
  QString PreferencesFile() const;
  // Texts shown in the status bar (DisplayText), in order.
  std::vector<std::string> StatusTexts() const;
  vrex::RecordingStatusBarImplementation* StatusBar() const;
  // The framework's, the extension registry's and the workbench's problems.
  QStringList Problems() const;

  ctkPluginFramework* GetFramework() const;
  vrex::WorkbenchSetUp* GetSetUp() const;
  orvane::Workbench::Pointer GetWorkbench() const;
  orvane::IWorkbenchWindow::Pointer GetWindow() const;
  orvane::IWorkbenchPage::Pointer GetPage() const;
  orvane::MainWindowPresentation* GetPresentation() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};
} // namespace testing
} // namespace vrex

#endif
