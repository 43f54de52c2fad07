#ifndef VREXWORKBENCHHOST_H
#define VREXWORKBENCHHOST_H

#include "vrexWorkbenchHostExports.h"

#include "vrexWorkbenchFileIO.h"

#include "orvaneIWorkbenchPage.h"
#include "orvaneWorkbench.h"

#include "vrexDataStorage.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class ctkPluginFramework;
class QAction;
class QMainWindow;
class QMenu;
class QvrexDataManagerView;
class QvrexLogWidget;
class QvrexStatusBar;

namespace vrex
{
// The workbench program without its main(): the main window (editor area,
// data-manager and log docks, status bar, menus), the plug-in framework and
// the workbench on it, file open and save, the preferences dialog, the intro,
// and the closing order. Tests run it in-process. Needs a QApplication; GUI
// thread only; one host per process at a time.
class VREXWORKBENCHHOST_EXPORT WorkbenchHost : public QObject
{
  Q_OBJECT

public:
  static constexpr const char* PRODUCT_ID = "org.vrex.gui.qt.extapplication.workbench";
  static constexpr const char* STD_EDITOR_ID = "org.vrex.editors.stdmultiwidget";

  struct Options
  {
    // Folders searched for plug-in libraries.
    QStringList pluginPaths;
    // Empty: the preferences service's default file.
    QString preferencesFile;
    // False: no intro whatever the "showIntro" preference says (--no-intro).
    bool intro = true;
    QStringList openViews;
    QString openEditor;
    // Interactive runs show failures in message boxes; others only log them.
    bool interactive = true;
    // Diagnostics also go to standard error.
    bool logToConsole = false;
    // With a screenshot (ScreenshotWhenRendered), the JSON description of the
    // shown widgets (see DescribeWidgets) is written to this file.
    QString widgetDumpFile;
  };

  explicit WorkbenchHost(const Options& options, QObject* parent = nullptr);
  // Shuts down when that has not happened yet.
  ~WorkbenchHost() override;

  // Start-up up to the parts: preferences, log (the platform's diagnostics
  // and the system's log records go into the log window, and the records
  // also to standard output), status bar, the workbench on
  // the main window, the plug-ins (discovered and started; those that fail
  // are listed in Problems() and the others run), auto-load modules, menus.
  // The window is not shown yet.
  void Start();
  // Shows the main window and opens the data manager, the views open when
  // the workbench last closed, the perspective shown then (else the default
  // one) with its stored layout, the standard display editor, the intro and
  // the views and editor of the options.
  void ShowWindow();
  // Opens the view, or brings the open one to the front; null (and a
  // problem) when it cannot be opened.
  orvane::IViewPart::Pointer ShowView(const QString& viewId);
  // Called in the GUI thread with what a read of files loaded.
  using FilesRead = std::function<void(const WorkbenchFileIO::LoadResult&)>;
  // Loads files into the active data storage, each on its own; failures are
  // logged and, in interactive runs, shown in a message box. Returns at
  // once: the files are read in a thread of their own while the events are
  // handled (see WorkbenchBackgroundReads), and their nodes join the storage
  // later, in the GUI thread; when the read has ended, whenRead gets the
  // result and FilesLoaded is emitted. A read that lasts shows a progress
  // dialog whose Cancel loads nothing of that file and of the files after
  // it (listed in the result's cancelled), and Quit cancels it. With
  // asSegmentations the images become segmentations (masks), see
  // WorkbenchFileIO::Load. Loaded nodes bring the display editor to the
  // front when the welcome page was in front of it.
  void OpenFiles(const QStringList& files, bool asSegmentations = false, FilesRead whenRead = FilesRead());
  // OpenFiles of images and then of segmentations in one go: one read (one
  // progress dialog), one message box of the failures and one count in the
  // status bar of every node loaded.
  void OpenFiles(const QStringList& images, const QStringList& segmentations, FilesRead whenRead = FilesRead());
  // Saves every node of the active storage as a scene into directory (an
  // "index.xml" and one file per data object); false, with the reasons
  // logged and shown, when a node could not be saved.
  bool SaveScene(const QString& directory);
  // Selects the rows of the nodes of exactly these names in the data
  // manager's tree, all in one selection, as a click would (the data
  // manager posts its node selection). Returns the names no shown node has;
  // they are logged.
  QStringList SelectNodes(const QStringList& names);
  // Adds the nodes of the scene in directory to the active storage and fits
  // the views to them; a damaged scene is reported and adds nothing. The
  // scene is read as OpenFiles reads files: this returns at once, and
  // whenLoaded gets the number of nodes added when the read has ended, -1
  // on failure; a cancelled read adds nothing (-1).
  void LoadScene(const QString& directory, std::function<void(int added)> whenLoaded = {});
  // The closing order: the running jobs are asked to stop (vrex::RunningJobs),
  // the open views are recorded for the next start, the workbench closes (the
  // intro first, then views and editors, while the storage still exists), the
  // thread pool's jobs finish while events are processed (their results reach
  // the GUI thread), then the plug-ins stop and the preferences are written.
  // Jobs that have not ended StopWaitMs after the stop request are left
  // behind: the preferences are written, nothing else is torn down, and
  // HasAbandonedJobs() says the process must end without running the
  // destructors (std::_Exit). False when already done.
  bool Shutdown();
  static constexpr int StopWaitMs = 3000;
  bool HasAbandonedJobs() const;
  // Quit has ended the event loop: the program is to end.
  bool IsQuitting() const;

  QMainWindow* GetMainWindow() const;
  QvrexLogWidget* GetLogWidget() const;
  QvrexStatusBar* GetStatusBar() const;
  ctkPluginFramework* GetFramework() const;
  orvane::Workbench::Pointer GetWorkbench() const;
  orvane::IWorkbenchPage::Pointer GetPage() const;
  DataStorage::Pointer GetDataStorage() const;
  // The open data manager, else null.
  QvrexDataManagerView* GetDataManager() const;
  // The menus by object name: "file", "window", "showView", "openEditor",
  // "perspective", "help", "manuals".
  QMenu* GetMenu(const QString& objectName) const;
  // The framework's, the extension registry's, the workbench's and the
  // host's own problems.
  QStringList Problems() const;

  // Every plug-in (built-ins included) with symbolic name, version, state and
  // location, one per line, then each problem.
  QString DescribePlugins() const;
  // Every view of the started plug-ins with id, name and category ("Other"
  // without one), one per line, sorted by id: what --open-view takes.
  QString DescribeViews() const;

  // The main window with the content of its GL windows.
  QImage GrabWindow() const;
  // Once the workbench is idle writes GrabWindow() as a PNG to file (and,
  // with Options::widgetDumpFile, the widget description) and calls done
  // with true when everything was written. Idle: two checks in a row, 100 ms
  // apart with the events between them handled, find no job running on the
  // global thread pool, every shown web view (QWebEngineView, recognised by
  // its meta-object) done loading since it last started, and every shown GL
  // window with a frame since the request. After maxWaitMs the PNG is
  // written anyway, with a warning that names what was busy. Runs from the
  // event loop.
  void ScreenshotWhenRendered(const QString& file, int maxWaitMs, std::function<void(bool)> done);

public slots:
  void OpenFileDialog();
  void SaveSelectedDialog();
  void SaveSceneDialog();
  void LoadSceneDialog();
  void SaveNodesDialog(const QList<vrex::DataNode::Pointer>& nodes);
  void ShowPreferencesDialog();
  void ShowLoadedPlugins();
  void ShowAbout();
  // The perspective's default layout, with the log shown, and the main
  // window's default size.
  void ResetPerspective();
  void RebuildMenus();
  // Shows the log dock (Window > Show View > Log), where it was last; it
  // is shown at every start too.
  void ShowLog();
  // Opens the welcome page (Window > Welcome page) or brings it to the front.
  void ShowWelcomePage();
  // Brings the display editor of the active storage in front of the
  // welcome page, when the page is open and in front; else nothing changes.
  void ShowDisplayOverWelcomePage();
  // Ends the event loop (File > Quit, closing the main window), whatever
  // the layout: the caller's Shutdown then writes the preferences. While
  // jobs run, an interactive host first names them and offers "Stop and
  // quit" or "Go back"; stopping asks every job to stop at once. Reads of
  // files that run are cancelled (their reader processes killed) and end
  // at once, with no message box (see IsQuitting).
  void Quit();

signals:
  // After files were loaded (from the command line or File > Open).
  void FilesLoaded(int nodeCount, int failureCount);
  // After the read of a scene has ended; added as LoadScene gives it.
  void SceneLoaded(int added);

private:
  struct Impl;
  std::unique_ptr<Impl> d;

  void SetUpWorkbench();
  void StartPlugins();
  void CheckRegisteredClasses();
  void CreateMenus();
  void FillShowViewMenu();
  void FillOpenEditorMenu();
  void FillPerspectiveMenu();
  void FillManualsMenu();
  void ShowManual(const QString& pluginName, const QString& resourcePath);
  void ShowError(const QString& title, const QString& text) const;
  void OnPartOpened(orvane::IWorkbenchPart* part, const QString& id);
  // The end of a read of OpenFiles: the log, the status bar, the messages.
  void OnFilesRead(const WorkbenchFileIO::LoadResult& result, const FilesRead& whenRead);
  // The end of a read of LoadScene: the scene's report, the status bar, the messages.
  struct SceneRead;
  void OnSceneRead(const SceneRead& read, const QStringList& cancelled, const std::function<void(int)>& whenLoaded);
  void ReinitNodes(const QList<vrex::DataNode::Pointer>& nodes);
  orvane::IEditorInput::Pointer MakeStorageInput() const;
};
} // namespace vrex

#endif
