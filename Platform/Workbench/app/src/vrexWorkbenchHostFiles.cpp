/*
 * Opens image files, segmentations and whole scenes for the workbench host, and saves scenes and
 * single nodes. With a storage and a reads object present, an open request becomes steps: each
 * reads in the reads' thread and returns a function that adds the nodes in the GUI thread. A
 * closing callback then reports the outcome through the log, the status bar and dialogs, emits a
 * signal and calls the caller's own callback. The file dialogs share one remembered folder, kept
 * in the system preferences. Saving runs directly in the calling thread.
 */
#include "vrexWorkbenchHost.h"

#include "vrexWorkbenchHostImpl.h"

#include "QvrexDataManagerModel.h"
#include "QvrexDataManagerView.h"
#include "QvrexLogWidget.h"
#include "QvrexPreferencesDialog.h"
#include "QvrexStatusBar.h"
#include "QvrexWorkbenchApplication.h"

#include "orvaneExtensionRegistry.h"
#include "orvaneExtensionType.h"
#include "orvaneIIntroManager.h"
#include "orvaneIPartListener.h"
#include "orvaneIPerspectiveRegistry.h"
#include "orvaneIWorkbenchWindow.h"
#include "orvaneMainWindowPresentation.h"
#include "orvaneWorkbenchPreferenceConstants.h"

#include "ctkPluginFramework.h"

#include "pxModuleRegistry.h"
#include "vrexCoreServices.h"
#include "vrexExceptionText.h"
#include "vrexIPreferences.h"
#include "vrexIPreferencesService.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexDataStorageEditorInput.h"
#include "vrexDataStorageService.h"
#include "vrexRenderingManager.h"
#include "vrexRunningJobs.h"

#include <QvrexRenderWindow.h>
#include "vrexSceneIO.h"
#include "vrexStatusBar.h"
#include "vrexWorkbenchBackgroundReads.h"
#include "vrexWorkbenchReadWarnings.h"
#include "vrexWorkbenchLogBackend.h"
#include "vrexWorkbenchSetUp.h"
#include "vrexWorkbenchWebViewWatcher.h"
#include "vrexWorkbenchWidgetDump.h"

#include "vrexLogBackendCout.h"
#include "vrexLogBackendRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEngineCore>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>
#include <map>

namespace vrex
{
namespace
{
// The preferences entry of the folder the file dialogs used last.
const char* const HostPreferencesNode = "/org.vrex.workbench";
const char* const LastFolderKey = "lastFolder";

// The folder the file dialogs start in: the one used last, when it still
// exists (empty: Qt's choice, the working folder).
QString lastFolder()
{
  IPreferences* node = CoreServices::GetPreferencesService()->GetSystemPreferences()->Node(HostPreferencesNode);
  // A missing entry comes back as an empty string, so a first start and a folder deleted since
  // both end in the empty result below.
  const QString folder = QString::fromStdString(node->Get(LastFolderKey, std::string()));
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

// Keeps the folder of a chosen file, or a chosen folder, for the next dialog.
void rememberFolder(const QString& path, bool isFolder)
{
  if (path.isEmpty())
    return;
  // The file /data/a/scan.x gives /data/a, while the chosen folder /data/scene is kept whole;
  // absolutePath would cut it down to its parent /data.
  const QString folder = isFolder ? QFileInfo(path).absoluteFilePath() : QFileInfo(path).absolutePath();
  CoreServices::GetPreferencesService()->GetSystemPreferences()->Node(HostPreferencesNode)->Put(
    LastFolderKey, folder.toStdString());
}
} // namespace

// The files the host opens (its file dialogs, the reads in the reads'
// thread) and the scenes it saves and loads.
void WorkbenchHost::OpenFiles(const QStringList& files, bool asSegmentations, FilesRead whenRead)
{
  // The whole list goes to one side and the other stays empty; only one branch runs, so the
  // callback is moved once.
  if (asSegmentations)
    OpenFiles(QStringList(), files, std::move(whenRead));
  else
    OpenFiles(files, QStringList(), std::move(whenRead));
}

// Normally returns before anything is read, so callers must take the nodes from whenRead or from
// FilesLoaded. Without a storage or a reads object the files are loaded during the call and
// whenRead runs before it returns.
void WorkbenchHost::OpenFiles(const QStringList& images, const QStringList& segmentations, FilesRead whenRead)
{
  if (!d->storage || !d->reads)
  {
    WorkbenchFileIO::LoadResult result = WorkbenchFileIO::Load(images, d->storage);
    const WorkbenchFileIO::LoadResult masks = WorkbenchFileIO::Load(segmentations, d->storage, true);
    // The results of both loads are merged, images first, so that one report, one signal and one
    // callback cover the request, as in the threaded path.
    result.nodes.append(masks.nodes);
    result.errors.append(masks.errors);
    result.warnings.append(masks.warnings);
    OnFilesRead(result, whenRead);
    return;
  }
  // Each file is read, and its nodes made, in the reads' thread; they join
  // the storage in the GUI thread as soon as it is read.
  const auto result = std::make_shared<WorkbenchFileIO::LoadResult>();
  // Asked once here and copied into the steps, so all files of one request are read by the same
  // rule.
  const bool leaveOut = WorkbenchFileIO::LeavesOutUnreadableSeriesFiles();
  // The steps hold this copy of the pointer and need not reach through d from the reads' thread.
  const DataStorage::Pointer storage = d->storage;
  std::vector<WorkbenchBackgroundReads::Step> steps;
  // This helper captures by reference because it is used only within this call. The step it builds
  // captures by value, since it runs after the call has returned and the locals are gone.
  const auto addSteps = [&](const QStringList& files, bool asSegmentations)
  {
    for (const QString& file : files)
      steps.push_back({ file,
                        [file, asSegmentations, leaveOut, storage, result]()
                        {
                          // Held by a shared pointer so that the returned function can carry the
                          // read data over to the GUI thread without copying it.
                          auto read = std::make_shared<const WorkbenchFileIO::FileRead>(
                            WorkbenchFileIO::Read(file, asSegmentations, leaveOut));
                          // The shared result is changed here and in the closing callback, not in
                          // the reading part above, so it needs no lock.
                          return [file, read, storage, result]()
                          {
                            // Warnings are kept apart from success or failure: a file that fails
                            // can appear in both lists.
                            if (!read->warnings.isEmpty())
                              result->warnings.append({ file, read->warnings });
                            if (read->error.isEmpty())
                              result->nodes.append(WorkbenchFileIO::Add(*read, storage));
                            else
                              result->errors.append(read->error);
                          };
                        } });
  };
  addSteps(images, false);
  addSteps(segmentations, true);
  // The callback keeps a plain pointer to the host, which must still exist when the reads end.
  d->reads->Start(steps,
                  [this, result, whenRead](const QStringList& cancelled)
                  {
                    // Nodes added before a cancellation stay in the storage and in the result; the
                    // cancelled names are passed on only through whenRead.
                    result->cancelled = cancelled;
                    OnFilesRead(*result, whenRead);
                  });
}

// Common end of both ways of opening files. Success and failure are not exclusive: with two nodes
// and one error, both messages are given and FilesLoaded(2, 1) is emitted.
void WorkbenchHost::OnFilesRead(const WorkbenchFileIO::LoadResult& result, const FilesRead& whenRead)
{
  for (const DataNode::Pointer& node : result.nodes)
    platform::Diagnostics::Info("loaded the node " + node->GetName());
  for (const QString& error : result.errors)
    platform::Diagnostics::Error(error.toStdString());
  // While the workbench quits no window is opened here or for the errors below; the log, the
  // signal and the callback still get the outcome.
  if (!d->quitting)
    WorkbenchReadWarnings::Show(d->window, result.warnings);
  if (!result.nodes.isEmpty())
  {
    StatusBar::GetInstance()->DisplayText(QString("%1 node(s) loaded").arg(result.nodes.size()).toUtf8().constData(),
                                          5000);
    // Only the first file load that brings nodes resets the views through this flag, so later ones
    // leave the user's current position alone.
    if (!d->viewsInitialized)
    {
      d->viewsInitialized = true;
      ReinitNodes({});
    }
    // What was loaded is to be seen, not the page that greets an empty workbench.
    ShowDisplayOverWelcomePage();
  }
  if (!result.errors.isEmpty())
  {
    // The status bar has room for the first error only; the dialog below lists them all.
    StatusBar::GetInstance()->DisplayText(
      QString("%1 file(s) could not be loaded: %2").arg(result.errors.size()).arg(result.errors.front()).toUtf8().constData(),
      10000);
    if (!d->quitting)
      ShowError("Open", result.errors.join("\n\n"));
  }
  // Emitted even when nothing was loaded, as (0, 0), and last, so that listeners and the callback
  // find the nodes already in the storage.
  emit FilesLoaded(result.nodes.size(), result.errors.size());
  if (whenRead)
    whenRead(result);
}

void WorkbenchHost::OpenFileDialog()
{
  // The chosen filter is the type choice: "Segmentations" loads the files as masks.
  QString filter;
  const QStringList files =
    QFileDialog::getOpenFileNames(d->window, "Open", lastFolder(), WorkbenchFileIO::OpenFilter(), &filter);
  // The list is empty when the dialog was cancelled; the remembered folder then stays as it was.
  if (!files.isEmpty())
  {
    rememberFolder(files.front(), false);
    OpenFiles(files, WorkbenchFileIO::IsSegmentationFilter(filter));
  }
}

void WorkbenchHost::SaveSceneDialog()
{
  const QString directory = QFileDialog::getExistingDirectory(d->window, "Save scene", lastFolder());
  if (!directory.isEmpty())
  {
    rememberFolder(directory, true);
    SaveScene(directory);
  }
}

void WorkbenchHost::LoadSceneDialog()
{
  const QString directory = QFileDialog::getExistingDirectory(d->window, "Load scene", lastFolder());
  if (!directory.isEmpty())
  {
    rememberFolder(directory, true);
    LoadScene(directory);
  }
}

// Returns true only when the scene was written and nothing was thrown. Without a storage it
// returns false with no message, so the caller has to tell the user if that matters.
bool WorkbenchHost::SaveScene(const QString& directory)
{
  if (!d->storage)
    return false;
  QStringList problems;
  bool saved = false;
  try
  {
    const SceneIO::Pointer scene = SceneIO::New();
    saved = scene->SaveScene(d->storage->GetAll(), d->storage, directory.toStdString());
    // The report is collected whatever the return value, so a scene that was saved can still leave
    // warnings in the log.
    for (const std::string& line : scene->GetReport())
      problems.append(QString::fromStdString(line));
  }
  catch (const std::exception& e)
  {
    platform::Diagnostics::Debug("saving the scene " + directory.toStdString() + ": " + e.what());
    problems.append(QString::fromStdString(UserTextOf(e)));
    // Reading the report can throw after saved was already set to true, hence the reset.
    saved = false;
  }
  for (const QString& problem : problems)
    platform::Diagnostics::Warning("scene " + directory.toStdString() + ": " + problem.toStdString());
  if (saved)
    platform::Diagnostics::Info("saved the scene " + directory.toStdString());
  else
    ShowError("Save scene", "The scene could not be saved completely:\n" + problems.join('\n'));
  return saved;
}

// What the read of a scene hands to the GUI thread; the read's thread
// writes it before, and the GUI thread reads it after, its GUI part.
struct WorkbenchHost::SceneRead
{
  QString directory;
  SceneIO::Pointer scene;
  std::size_t before = 0;
  DataStorage::SetOfObjects::Pointer nodes;
  // Stays null unless the reading or the adding threw; it carries the exception to OnSceneRead,
  // which throws it again.
  std::exception_ptr failure;
  // What the reads of the scene's data files warned of, for the note that
  // files opened on their own show too.
  QList<QPair<QString, QStringList>> warnings;
};

// The whenLoaded callback and SceneLoaded get the number of nodes added, or -1 when no scene was
// loaded. Without a storage or a reads object that -1 is delivered before the call returns.
void WorkbenchHost::LoadScene(const QString& directory, std::function<void(int)> whenLoaded)
{
  if (!d->storage || !d->reads)
  {
    emit SceneLoaded(-1);
    if (whenLoaded)
      whenLoaded(-1);
    return;
  }
  // The scene is read in the reads' thread, its nodes join the storage in
  // the GUI thread; what either throws is reported when the read has ended.
  const auto read = std::make_shared<SceneRead>();
  read->directory = directory;
  // The same SceneIO object reads the scene, adds its nodes and then gives the report, one after
  // the other, so it has to live in the shared state.
  read->scene = SceneIO::New();
  const std::string folder = directory.toStdString();
  const DataStorage::Pointer storage = d->storage;
  d->reads->Start(
    { { directory,
        [read, folder, storage]() -> WorkbenchBackgroundReads::GuiPart
        {
          try
          {
            auto scene = std::make_shared<const SceneIO::Scene>(read->scene->ReadScene(folder));
            return [read, scene, storage]()
            {
              for (const auto& file : scene->readWarnings)
              {
                QStringList texts;
                for (const std::string& text : file.second)
                  texts.append(QString::fromStdString(text));
                read->warnings.append({ QString::fromStdString(file.first), texts });
              }
              try
              {
                // Has to be counted before AddScene, or the scene's own nodes would be taken for
                // nodes that were already there.
                read->before = storage->GetAll()->Size();
                read->nodes = read->scene->AddScene(*scene, storage);
              }
              catch (...)
              {
                read->failure = std::current_exception();
              }
            };
          }
          catch (...)
          {
            // The exception has to be captured inside this handler; by the time the returned
            // function runs, it is no longer the current one.
            const std::exception_ptr error = std::current_exception();
            return [read, error]() { read->failure = error; };
          }
        } } },
    [this, read, whenLoaded](const QStringList& cancelled) { OnSceneRead(*read, cancelled, whenLoaded); });
}

// Ends a scene load in one of three ways: cancelled, failed or added. All of them pass through the
// signal and the callback at the bottom.
void WorkbenchHost::OnSceneRead(const SceneRead& read, const QStringList& cancelled,
                                const std::function<void(int)>& whenLoaded)
{
  const std::string directory = read.directory.toStdString();
  int count = -1;
  try
  {
    if (!cancelled.isEmpty())
    {
      StatusBar::GetInstance()->DisplayText("The scene loading was cancelled", 10000);
    }
    else
    {
      // Thrown again here so that failures of the reading, of the adding and of the steps below
      // share one handler.
      if (read.failure)
        std::rethrow_exception(read.failure);
      for (const std::string& line : read.scene->GetReport())
        platform::Diagnostics::Warning("scene " + directory + ": " + line);
      // A scene without nodes counts as loaded with 0, which callers can tell from the -1 of a
      // failure or a cancellation.
      count = read.nodes ? static_cast<int>(read.nodes->Size()) : 0;
      platform::Diagnostics::Info("loaded the scene " + directory + " (" + std::to_string(count) + " node(s))");
      // The scene's nodes join those already there, which stay.
      const QString added = read.before == 0 ? QString("Scene loaded: %1 node(s)").arg(count)
                                             : QString("Scene loaded: %1 node(s) added to the %2 already there")
                                                 .arg(count)
                                                 .arg(static_cast<qulonglong>(read.before));
      // With 3 nodes there before and 5 in the scene, the text reads "Scene loaded: 5 node(s)
      // added to the 3 already there".
      StatusBar::GetInstance()->DisplayText(added.toUtf8().constData(), 10000);
      if (!d->quitting)
        WorkbenchReadWarnings::Show(d->window, read.warnings);
      if (count > 0)
        ReinitNodes({});
    }
  }
  catch (const std::exception& e)
  {
    platform::Diagnostics::Debug("loading the scene " + directory + ": " + e.what());
    const std::string text = UserTextOf(e);
    platform::Diagnostics::Error("the scene " + directory + " could not be loaded: " + text);
    StatusBar::GetInstance()->DisplayText(("The scene could not be loaded: " + text).c_str(), 10000);
    ShowError("Load scene", QString::fromStdString(text));
    // The count may already be set when a later step throws, so it is put back to -1 to report the
    // failure.
    count = -1;
  }
  emit SceneLoaded(count);
  if (whenLoaded)
    whenLoaded(count);
}

void WorkbenchHost::SaveSelectedDialog()
{
  // Without a data manager the list is empty, which is answered with the same hint as an empty
  // selection.
  SaveNodesDialog(d->dataManager ? d->dataManager->GetSelectedNodes() : QList<DataNode::Pointer>());
}

// Asks for a file for each node in turn. A node that cannot be saved, or whose dialog is
// cancelled, is skipped and the next one still gets its turn.
void WorkbenchHost::SaveNodesDialog(const QList<vrex::DataNode::Pointer>& nodes)
{
  if (nodes.isEmpty())
  {
    ShowError("Save", "Select a node in the data manager first.");
    return;
  }
  for (const DataNode::Pointer& node : nodes)
  {
    const QString name = QString::fromStdString(node->GetName());
    // Has to come first, as the calls below use the data without checking it again.
    if (node->GetData() == nullptr)
    {
      ShowError("Save", QString("The node %1 holds no data.").arg(name));
      continue;
    }
    const QStringList extensions = WorkbenchFileIO::SaveExtensions(node->GetData());
    if (extensions.isEmpty())
    {
      // Both texts go in through one arg call, so a node name that itself contains %2 is not
      // filled in a second time.
      ShowError("Save", QString("No writer takes the data of the node %1 (%2).")
                          .arg(name, node->GetData()->GetNameOfClass()));
      continue;
    }
    const QString folder = lastFolder();
    // With the folder /data, the node liver and the first extension abc this gives
    // /data/liver.abc; without a remembered folder it is just liver.abc.
    const QString suggestion = (folder.isEmpty() ? QString() : folder + "/") + name + "." + extensions.front();
    const QString file =
      QFileDialog::getSaveFileName(d->window, QString("Save %1").arg(name), suggestion,
                                   WorkbenchFileIO::SaveFilter(node->GetData()));
    if (file.isEmpty())
      continue;
    // Stored before the save is tried, so the next node's dialog starts in this folder even if
    // writing the file fails.
    rememberFolder(file, false);
    const QString error = WorkbenchFileIO::Save(node->GetData(), file);
    if (error.isEmpty())
    {
      StatusBar::GetInstance()->DisplayText(QString("%1 saved to %2").arg(name, file).toUtf8().constData(), 5000);
    }
    else
    {
      platform::Diagnostics::Error(error.toStdString());
      ShowError("Save", error);
    }
  }
}
} // namespace vrex
