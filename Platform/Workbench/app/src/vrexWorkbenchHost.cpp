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
const char* const DataManagerClass = "QvrexDataManagerView";
const char* const LogDockName = "org.vrex.workbench.log.dock";
// The data manager's width in a window without a stored layout.
const int DataManagerWidth = 280;
// The main window's size at start and after Reset perspective, within the
// screen (a window larger than its screen puts the Start buttons and the
// log out of reach).
QSize defaultWindowSize()
{
  QSize size(1280, 900);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size());
  return size;
}
// The state-store key of the views open when the workbench closed (ids, one a line).
const char* const OpenViewsKey = "openViews";
// The state-store key of the main window's geometry when the workbench closed.
const char* const WindowGeometryKey = "windowGeometry";

QString stateName(ctkPlugin::State state)
{
  switch (state)
  {
    case ctkPlugin::INSTALLED: return "INSTALLED";
    case ctkPlugin::RESOLVED: return "RESOLVED";
    case ctkPlugin::STARTING: return "STARTING";
    case ctkPlugin::STOPPING: return "STOPPING";
    case ctkPlugin::ACTIVE: return "ACTIVE";
  }
  return "UNKNOWN";
}
} // namespace

WorkbenchHost::WorkbenchHost(const Options& options, QObject* parent) : QObject(parent), d(new Impl)
{
  d->options = options;
}

WorkbenchHost::~WorkbenchHost()
{
  Shutdown();
}

void WorkbenchHost::Start()
{
  if (d->started)
    return;
  d->started = true;

  IPreferencesService* preferences = CoreServices::GetPreferencesService();
  preferences->InitializeStorage(d->options.preferencesFile.isEmpty() ? IPreferencesService::GetDefaultStorageFile()
                                                                       : d->options.preferencesFile.toStdString());

  d->window = new HostMainWindow([this]() { Quit(); });
  d->window->setObjectName("org.vrex.workbench.mainwindow");
  d->window->setWindowTitle("VrexWorkbench");
  d->window->resize(defaultWindowSize());
  d->reads.reset(new WorkbenchBackgroundReads(d->window));

  auto* logDock = new QDockWidget("Log", d->window);
  logDock->setObjectName(LogDockName);
  d->logDock = logDock;
  d->log = new QvrexLogWidget(logDock);
  logDock->setWidget(d->log);
  d->window->addDockWidget(Qt::BottomDockWidgetArea, logDock);
  d->log->InstallAsDiagnosticsSink(d->options.logToConsole);
  // With two back ends the registry drops its automatic console one: the
  // console back end of the host keeps every record on standard output.
  d->logBackend.reset(new WorkbenchLogBackend(d->log->GetPoster()));
  d->consoleBackend.reset(new LogBackendCout);
  RegisterBackend(d->logBackend.get());
  RegisterBackend(d->consoleBackend.get());
  d->webViews.reset(new WebViewWatcher);

  d->statusBar.reset(new QvrexStatusBar(d->window->statusBar()));
  StatusBar::GetInstance()->SetImplementation(d->statusBar.get());

  QPointer<QMainWindow> window = d->window;
  if (d->options.interactive)
  {
    QvrexWorkbenchApplication::SetExceptionHandler(
      [window](const QString& text)
      {
        if (window)
          QMessageBox::critical(window, "VrexWorkbench", text);
      });
  }

  SetUpWorkbench();
  StartPlugins();
  CreateMenus();
}

void WorkbenchHost::SetUpWorkbench()
{
  d->framework.reset(new ctkPluginFramework);
  d->setUp.reset(new WorkbenchSetUp(d->framework.get()));
  d->storage = d->setUp->GetDataStorageService()->GetDefaultDataStorage()->GetDataStorage();
  RenderingManager::GetInstance()->SetDataStorage(d->storage);
  for (const QString& path : d->options.pluginPaths)
    d->framework->addSearchPath(path);

  orvane::ExtensionType::registerType(DataManagerClass, &orvane::extensionTypeConstructHelper<QvrexDataManagerView>,
                                      &orvane::extensionTypeDeleteHelper<QvrexDataManagerView>);

  d->presentation.reset(new orvane::MainWindowPresentation(d->window));
  d->workbench = orvane::Workbench::Create(d->presentation.get(), d->framework.get(), PRODUCT_ID);
  d->setUp->Attach(d->workbench);
  d->partListener.reset(new HostPartListener([this](orvane::IWorkbenchPart* part, const QString& id)
                                             { OnPartOpened(part, id); }));
  GetPage()->AddPartListener(d->partListener.get());
}

void WorkbenchHost::StartPlugins()
{
  d->framework->discover();
  d->framework->startAll();
  // Readers and writers of auto-load modules (the registration file IO, say)
  // are known from here on.
  px::ModuleRegistry::ProcessAutoLoads();
  d->workbench->RefreshExtensions();
  CheckRegisteredClasses();

  int active = 0;
  for (const auto& plugin : d->framework->plugins())
  {
    if (plugin->getState() == ctkPlugin::ACTIVE && !plugin->isBuiltIn())
      ++active;
  }
  platform::Diagnostics::Info(QString("%1 plug-ins started").arg(active).toStdString());
}

void WorkbenchHost::CheckRegisteredClasses()
{
  // A class no activator registered would fail only when the user opens the
  // part; say so at start-up, with its plug-in.
  const struct
  {
    const char* point;
    const char* element;
    const char* kind;
  } kinds[] = {{orvane::ExtensionPoints::Views, "view", "view"},
               {orvane::ExtensionPoints::Editors, "editor", "editor"},
               {orvane::ExtensionPoints::PreferencePages, "page", "preference page"},
               {orvane::ExtensionPoints::Intro, "intro", "intro"}};
  for (const auto& kind : kinds)
  {
    for (const auto& element : d->workbench->GetExtensionRegistry()->GetConfigurationElementsFor(kind.point))
    {
      const QString className = element->GetAttribute("class");
      if (element->GetName() != kind.element || className.isEmpty() || orvane::ExtensionType::isRegistered(className))
        continue;
      const QString problem = QString("plug-in %1: the %2 %3 names the class '%4', which its activator did not register")
                                .arg(element->GetContributor(), kind.kind, element->GetAttribute("id"), className);
      d->problems.append(problem);
      platform::Diagnostics::Warning(problem.toStdString());
    }
  }
}

void WorkbenchHost::ShowWindow()
{
  if (!d->window)
    return;
  // The window as the last run left it (else at its default size), so that
  // its layout comes back with the sizes it had.
  const QByteArray geometry = d->workbench->GetStateStore()->Read(WindowGeometryKey);
  const bool restored = !geometry.isEmpty() && d->window->restoreGeometry(geometry);
  const QSize restoredSize = d->window->size();
  d->window->show();
  if (d->logDock)
    d->window->resizeDocks({d->logDock}, {150}, Qt::Vertical);

  orvane::IWorkbenchPage::Pointer page = GetPage();
  if (!page)
    return;
  page->ShowView(QvrexDataManagerView::VIEW_ID);
  // A first run gives the data manager room for its names; later runs
  // start in the perspective shown when the workbench closed, with the
  // layout it had then.
  if (QDockWidget* dataManager = d->presentation->FindDock(QvrexDataManagerView::VIEW_ID))
    d->window->resizeDocks({dataManager}, {DataManagerWidth}, Qt::Horizontal);
  // The views open when the workbench closed come back before the
  // perspective's layout is restored, which then places and shows or hides
  // them as they were. A view whose plug-in is gone is left out.
  QSet<QString> knownViews;
  for (const auto& element :
       d->workbench->GetExtensionRegistry()->GetConfigurationElementsFor(orvane::ExtensionPoints::Views))
    knownViews.insert(element->GetAttribute("id"));
  const QString openViews = QString::fromUtf8(d->workbench->GetStateStore()->Read(OpenViewsKey));
  for (const QString& id : openViews.split('\n', Qt::SkipEmptyParts))
  {
    if (knownViews.contains(id))
      page->ShowView(id);
  }
  const QString lastPerspective = d->workbench->GetLastActivePerspective();
  d->workbench->ShowPerspective(lastPerspective.isEmpty() ? d->workbench->GetPerspectiveRegistry()->GetDefaultPerspective()
                                                          : lastPerspective,
                                d->workbench->GetActiveWorkbenchWindow());
  // The views opened above may have grown the window before the layout
  // came: it gets its size back, and the layout is laid into it once more,
  // so that every dock has the size it had when the workbench closed.
  if (restored && !d->window->isMaximized() && !d->window->isFullScreen())
  {
    d->window->resize(restoredSize);
    d->window->layout()->activate();
    if (const orvane::IPerspectiveDescriptor::Pointer perspective = page->GetPerspective())
    {
      const QByteArray layout = d->workbench->GetStateStore()->Read("perspective." + perspective->GetId());
      if (!layout.isEmpty())
        d->presentation->RestoreLayout(layout);
    }
  }
  // The log is where later failures are reported: it is there at every
  // start, also when it was closed in the last run's layout.
  ShowLog();

  bool hasStdEditor = false;
  for (const auto& element :
       d->workbench->GetExtensionRegistry()->GetConfigurationElementsFor(orvane::ExtensionPoints::Editors))
    hasStdEditor = hasStdEditor || element->GetAttribute("id") == STD_EDITOR_ID;
  if (hasStdEditor)
    page->OpenEditor(MakeStorageInput(), STD_EDITOR_ID);
  else
    platform::Diagnostics::Info("no standard display editor is available; the editor area stays empty");

  IPreferences* root = CoreServices::GetPreferencesService()->GetSystemPreferences();
  if (d->options.intro && root->GetBool(orvane::WorkbenchPreferenceConstants::SHOW_INTRO, true) &&
      d->workbench->GetIntroManager()->HasIntro())
    d->workbench->GetIntroManager()->ShowIntro(d->workbench->GetActiveWorkbenchWindow(), false);

  if (!d->options.openEditor.isEmpty())
    page->OpenEditor(MakeStorageInput(), d->options.openEditor);
  for (const QString& id : d->options.openViews)
    ShowView(id);
  // The docks scroll where they are too low; the window frame (title bar
  // and borders, known once shown) stays inside the screen too, also when
  // the views and the layout have settled.
  orvane::MainWindowPresentation::KeepInsideScreen(d->window);
  QMetaObject::invokeMethod(
    d->window, [window = d->window]() { orvane::MainWindowPresentation::KeepInsideScreen(window); },
    Qt::QueuedConnection);
}

orvane::IViewPart::Pointer WorkbenchHost::ShowView(const QString& viewId)
{
  const orvane::IWorkbenchPage::Pointer page = GetPage();
  if (!page)
    return {};
  orvane::IViewPart::Pointer view = page->ShowView(viewId);
  // A view that is open already comes to the front, even when it is the
  // active part (its dock may have been hidden).
  if (view)
  {
    if (QDockWidget* dock = d->presentation->FindDock(viewId))
    {
      dock->show();
      dock->raise();
    }
  }
  return view;
}

QStringList WorkbenchHost::SelectNodes(const QStringList& names)
{
  QStringList missing = names;
  missing.removeDuplicates();
  QTreeView* tree = d->dataManager ? d->dataManager->GetTreeView() : nullptr;
  QvrexDataManagerModel* model = d->dataManager ? d->dataManager->GetModel() : nullptr;
  if (tree != nullptr && model != nullptr && tree->selectionModel() != nullptr && d->storage)
  {
    QItemSelection selection;
    QModelIndex first;
    const auto nodes = d->storage->GetAll();
    for (auto it = nodes->Begin(); it != nodes->End(); ++it)
    {
      const QString name = QString::fromStdString(it->Value()->GetName());
      const QModelIndex index = names.contains(name) ? model->GetIndex(it->Value()) : QModelIndex();
      if (!index.isValid())
        continue;
      missing.removeAll(name);
      selection.select(index, index.sibling(index.row(), model->columnCount(index.parent()) - 1));
      if (!first.isValid())
        first = index;
    }
    if (first.isValid())
    {
      // One change of the selection, so that one node selection is posted.
      tree->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
      tree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      tree->scrollTo(first);
    }
  }
  for (const QString& name : missing)
    platform::Diagnostics::Error(QString("no node is named '%1': it cannot be selected").arg(name).toStdString());
  return missing;
}

bool WorkbenchHost::Shutdown()
{
  if (!d->started || d->shutDown)
    return false;
  d->shutDown = true;
  // Running jobs end through their own stop paths and deliver nothing; from
  // here on a job that starts (a mapping after a registration's result) is
  // asked to stop at once.
  RunningJobs::StopAll();
  if (d->reads)
    d->reads->CancelAll();
  QElapsedTimer stopping;
  stopping.start();

  if (d->workbench)
  {
    if (orvane::IWorkbenchPage::Pointer page = GetPage())
    {
      page->RemovePartListener(d->partListener.get());
      QStringList openViews;
      for (const orvane::IViewPart::Pointer& view : page->GetViews())
      {
        const QString id = view->GetSite()->GetId();
        if (id != QvrexDataManagerView::VIEW_ID)
          openViews.append(id);
      }
      d->workbench->GetStateStore()->Write(OpenViewsKey, openViews.join('\n').toUtf8());
      if (d->window)
        d->workbench->GetStateStore()->Write(WindowGeometryKey, d->window->saveGeometry());
    }
    d->workbench->Close();
    d->setUp->Detach();
  }
  // Jobs may still deliver results queued (or blocking-queued) into the GUI
  // thread; so the GUI thread never waits without processing events.
  QThreadPool* pool = QThreadPool::globalInstance();
  const auto done = [this, pool]() { return pool->waitForDone(10) && (!d->reads || d->reads->WaitForThreads(0)); };
  while (!done())
  {
    if (stopping.elapsed() > StopWaitMs)
    {
      // Work that cannot stop (a mapping, statistics, an algorithm without
      // a stop) would keep the program running: it is left behind. The
      // preferences are written; the plug-ins, the storage and the windows
      // it may still use stay, for the process to end without them.
      std::string jobs;
      for (const std::string& job : RunningJobs::Descriptions())
        jobs += (jobs.empty() ? "" : ", ") + job;
      if (d->reads && !d->reads->WaitForThreads(0))
        jobs += (jobs.empty() ? "" : ", ") + std::string("the read of a file");
      platform::Diagnostics::Warning("the program ends with work still running (" +
                                     (jobs.empty() ? std::string("jobs of the thread pool") : jobs) +
                                     "); its results are lost");
      d->abandonedJobs = true;
      try
      {
        CoreServices::GetPreferencesService()->Flush();
      }
      catch (const std::exception& e)
      {
        platform::Diagnostics::Error(std::string("the preferences could not be written: ") + e.what());
      }
      return true;
    }
    // A job that could not stop a moment ago (an optimiser not yet
    // iterating) is asked again.
    RunningJobs::StopAll();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QCoreApplication::processEvents();
  RunningJobs::Reset();

  if (d->framework)
    d->framework->stopAll();
  try
  {
    CoreServices::GetPreferencesService()->Flush();
  }
  catch (const std::exception& e)
  {
    platform::Diagnostics::Error(std::string("the preferences could not be written: ") + e.what());
  }

  QvrexWorkbenchApplication::SetExceptionHandler({});
  StatusBar::GetInstance()->SetImplementation(nullptr);
  d->workbench = nullptr;
  d->presentation.reset();
  if (d->log)
    d->log->UninstallDiagnosticsSink();
  // Once UnregisterBackend returns, no thread is inside the back end.
  UnregisterBackend(d->logBackend.get());
  UnregisterBackend(d->consoleBackend.get());
  d->logBackend.reset();
  d->consoleBackend.reset();
  d->webViews.reset();
  delete d->window.data();
  d->statusBar.reset();
  d->partListener.reset();
  d->setUp.reset();
  d->framework.reset();
  d->storage = nullptr;
  return true;
}

QMainWindow* WorkbenchHost::GetMainWindow() const
{
  return d->window;
}

QvrexLogWidget* WorkbenchHost::GetLogWidget() const
{
  return d->log;
}

QvrexStatusBar* WorkbenchHost::GetStatusBar() const
{
  return d->statusBar.get();
}

ctkPluginFramework* WorkbenchHost::GetFramework() const
{
  return d->framework.get();
}

orvane::Workbench::Pointer WorkbenchHost::GetWorkbench() const
{
  return d->workbench;
}

orvane::IWorkbenchPage::Pointer WorkbenchHost::GetPage() const
{
  if (!d->workbench)
    return {};
  const orvane::IWorkbenchWindow::Pointer window = d->workbench->GetActiveWorkbenchWindow();
  return window ? window->GetActivePage() : orvane::IWorkbenchPage::Pointer();
}

DataStorage::Pointer WorkbenchHost::GetDataStorage() const
{
  return d->storage;
}

QvrexDataManagerView* WorkbenchHost::GetDataManager() const
{
  return d->dataManager;
}

QMenu* WorkbenchHost::GetMenu(const QString& objectName) const
{
  const auto it = d->menus.find(objectName);
  return it != d->menus.end() ? it->second.data() : nullptr;
}

QStringList WorkbenchHost::Problems() const
{
  QStringList problems;
  if (d->framework)
    problems += d->framework->problems();
  if (d->workbench)
    problems += d->workbench->GetExtensionRegistry()->GetProblems() + d->workbench->GetProblems();
  problems += d->problems;
  return problems;
}

QString WorkbenchHost::DescribePlugins() const
{
  QString text;
  if (d->framework)
  {
    for (const auto& plugin : d->framework->plugins())
    {
      text += QString("%1\t%2\t%3\t%4\n")
                .arg(plugin->getSymbolicName(), plugin->getVersion().isEmpty() ? "-" : plugin->getVersion(),
                     stateName(plugin->getState()), plugin->isBuiltIn() ? "built-in" : plugin->getLocation());
    }
  }
  const QStringList problems = Problems();
  if (!problems.isEmpty())
  {
    text += "Problems:\n";
    for (const QString& problem : problems)
      text += "  " + problem + "\n";
  }
  return text;
}

QString WorkbenchHost::DescribeViews() const
{
  QStringList lines;
  if (d->workbench)
  {
    for (const auto& element : OfferedViews(*d->workbench->GetExtensionRegistry()))
    {
      const QString category = element->GetAttribute("category").isEmpty() ? "Other" : element->GetAttribute("category");
      lines << QString("%1\t%2\t%3").arg(element->GetAttribute("id"), element->GetAttribute("name"), category);
    }
  }
  lines.sort();
  return lines.isEmpty() ? QString() : lines.join('\n') + '\n';
}

QImage WorkbenchHost::GrabWindow() const
{
  if (!d->window)
    return QImage();
  QImage image = d->window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // GL windows are drawn from their own frame buffers: the widget grab does
  // not read them on every platform.
  QPainter painter(&image);
  const qreal ratio = image.devicePixelRatio();
  for (QOpenGLWidget* gl : d->window->findChildren<QOpenGLWidget*>())
  {
    if (!gl->isVisible() || gl->width() <= 0 || gl->height() <= 0)
      continue;
    const QImage frame = gl->grabFramebuffer();
    if (frame.isNull())
      continue;
    const QPoint at = gl->mapTo(d->window.data(), QPoint(0, 0));
    painter.drawImage(QRectF(at, QSizeF(gl->size())), frame);
    Q_UNUSED(ratio);
  }
  return image;
}

void WorkbenchHost::ScreenshotWhenRendered(const QString& file, int maxWaitMs, std::function<void(bool)> done)
{
  // Idle: no job on the pool (the results they hand to the GUI thread are
  // then delivered), no shown web view loading, no shown widget with its
  // property "vrexBusy" true, every shown GL window with a frame since the
  // request and every shown render window drawn with nothing left to draw;
  // found twice in a row, with the events between the checks handled, and
  // after some time for the first paints.
  auto swapped = std::make_shared<QSet<QOpenGLWidget*>>();
  auto seen = std::make_shared<QSet<QOpenGLWidget*>>();
  auto since = std::make_shared<QElapsedTimer>();
  since->start();
  auto idleChecks = std::make_shared<int>(0);
  auto* timer = new QTimer(this);
  timer->setInterval(100);
  const QString dumpFile = d->options.widgetDumpFile;
  auto finish = [this, file, dumpFile, done, timer]()
  {
    timer->stop();
    timer->deleteLater();
    const QImage image = GrabWindow();
    bool written = !image.isNull() && image.save(file, "PNG");
    if (written)
    {
      // Where the editor area is in the picture, for whoever checks it: the
      // current editor's page without the tab bar, else the whole area.
      const QTabWidget* tabs = d->presentation ? d->presentation->GetEditorArea() : nullptr;
      const QWidget* editors = tabs && tabs->currentWidget() ? tabs->currentWidget() : tabs;
      const QRect area = editors ? QRect(editors->mapTo(d->window.data(), QPoint(0, 0)), editors->size()) : QRect();
      platform::Diagnostics::Info(QString("screenshot written to %1 (editor area %2 %3 %4 %5)")
                                    .arg(file)
                                    .arg(area.x())
                                    .arg(area.y())
                                    .arg(area.width())
                                    .arg(area.height())
                                    .toStdString());
    }
    else
      platform::Diagnostics::Error(("the screenshot could not be written to " + file).toStdString());
    if (!dumpFile.isEmpty())
    {
      const qreal ratio = d->window && d->window->width() > 0 ? qreal(image.width()) / d->window->width() : 1.0;
      const std::string dump = DescribeWidgets(d->window, file, image.size(), ratio);
      QSaveFile out(dumpFile);
      const bool dumped = out.open(QIODevice::WriteOnly) &&
                          out.write(dump.data(), static_cast<qint64>(dump.size())) == static_cast<qint64>(dump.size()) &&
                          out.commit();
      if (dumped)
        platform::Diagnostics::Info(("the widgets were written to " + dumpFile).toStdString());
      else
        platform::Diagnostics::Error(
          ("the widgets could not be written to " + dumpFile + ": " + out.errorString()).toStdString());
      written = written && dumped;
    }
    done(written);
  };
  connect(timer, &QTimer::timeout, this,
          [this, swapped, seen, since, idleChecks, maxWaitMs, finish]()
          {
            const qint64 elapsed = since->elapsed();
            QStringList busy;
            if (const int jobs = QThreadPool::globalInstance()->activeThreadCount())
              busy.append(QString("%1 job(s) of the thread pool").arg(jobs));
            if (d->window)
            {
              // A web view made before the watcher saw it counts from now on.
              // A shown widget that draws after its data arrived (a page that
              // draws by script once loaded) says so in its property
              // "vrexBusy" until it has drawn.
              for (QWidget* widget : d->window->findChildren<QWidget*>())
              {
                d->webViews->Watch(widget);
                if (widget->isVisible() && widget->property("vrexBusy").toBool())
                  busy.append(QString("the widget %1 (drawing)")
                                .arg(widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                                    : widget->objectName()));
              }
              for (const QString& url : d->webViews->LoadingPages(d->window))
                busy.append(QString("the page %1").arg(url));
              for (QOpenGLWidget* gl : d->window->findChildren<QOpenGLWidget*>())
              {
                if (!gl->isVisible())
                  continue;
                if (!seen->contains(gl))
                {
                  seen->insert(gl);
                  connect(gl, &QOpenGLWidget::frameSwapped, this, [swapped, gl]() { swapped->insert(gl); });
                  gl->update();
                }
                if (!swapped->contains(gl))
                  busy.append(QString("the GL window %1 (no frame yet)")
                                .arg(gl->objectName().isEmpty() ? gl->metaObject()->className() : gl->objectName()));
              }
              for (QvrexRenderWindow* window : d->window->findChildren<QvrexRenderWindow*>())
                if (window->IsFramePending())
                  busy.append(QString("the render window %1 (not drawn yet)").arg(window->GetName()));
            }
            *idleChecks = busy.isEmpty() ? *idleChecks + 1 : 0;
            if (*idleChecks >= 2 && elapsed >= 500)
            {
              finish();
            }
            else if (elapsed >= maxWaitMs)
            {
              if (!busy.isEmpty())
                platform::Diagnostics::Warning(
                  ("the workbench was still busy after " + std::to_string(maxWaitMs) +
                   " ms; the screenshot shows it as it is: " + busy.join("; ").toStdString()));
              finish();
            }
          });
  timer->start();
}

void WorkbenchHost::ShowPreferencesDialog()
{
  QvrexPreferencesDialog dialog(d->workbench, d->window);
  dialog.exec();
}

void WorkbenchHost::ShowLoadedPlugins()
{
  QDialog dialog(d->window);
  dialog.setObjectName("org.vrex.workbench.plugins");
  dialog.setWindowTitle("Loaded plug-ins");
  dialog.resize(900, 500);
  auto* text = new QPlainTextEdit(DescribePlugins());
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(text);
  layout->addWidget(buttons);
  dialog.exec();
}

void WorkbenchHost::ShowAbout()
{
  QMessageBox::about(d->window, "About VrexWorkbench",
                     "VrexWorkbench: the workbench of the registration and model-fit plug-ins.");
}

void WorkbenchHost::ResetPerspective()
{
  const orvane::IWorkbenchPage::Pointer page = GetPage();
  const orvane::IPerspectiveDescriptor::Pointer perspective = page ? page->GetPerspective() : nullptr;
  if (perspective)
    d->presentation->ApplyDefaultLayout(perspective->IsEditorAreaOnly(), perspective->GetDefaultViews());
  ShowLog();
  // The default size again; the docks it cannot hold one above the other
  // are tabbed.
  if (d->window && !d->window->isMaximized() && !d->window->isFullScreen())
  {
    const QSize size = defaultWindowSize();
    d->presentation->FitDocksInto(size.height());
    d->window->resize(size);
    orvane::MainWindowPresentation::KeepInsideScreen(d->window);
  }
}

void WorkbenchHost::ShowLog()
{
  if (!d->logDock)
    return;
  // A closed dock comes back where it was last, docked or floating.
  d->logDock->show();
  d->logDock->raise();
}

void WorkbenchHost::ShowWelcomePage()
{
  if (!d->workbench || !d->workbench->GetIntroManager()->HasIntro())
    return;
  // Opens the page again when it was closed; an open one comes to the front.
  const orvane::IIntroPart::Pointer intro =
    d->workbench->GetIntroManager()->ShowIntro(d->workbench->GetActiveWorkbenchWindow(), false);
  if (!intro)
    return;
  if (orvane::IWorkbenchPage::Pointer page = GetPage())
    page->Activate(orvane::IWorkbenchPart::Pointer(intro.GetPointer()));
}

void WorkbenchHost::ShowDisplayOverWelcomePage()
{
  const orvane::IWorkbenchPage::Pointer page = GetPage();
  if (!page || !d->workbench)
    return;
  const orvane::IIntroPart::Pointer intro = d->workbench->GetIntroManager()->GetIntro();
  if (!intro || !page->IsPartVisible(orvane::IWorkbenchPart::Pointer(intro.GetPointer())))
    return;
  if (const orvane::IEditorPart::Pointer editor = page->FindEditor(MakeStorageInput()))
    page->Activate(orvane::IWorkbenchPart::Pointer(editor.GetPointer()));
}

void WorkbenchHost::Quit()
{
  if (d->askingToQuit)
    return;
  const std::vector<std::string> running = RunningJobs::Descriptions();
  if (!running.empty() && d->options.interactive && d->window)
  {
    QStringList jobs;
    for (const std::string& job : running)
      jobs.append("- " + QString::fromStdString(job));
    QMessageBox question(QMessageBox::Question, "Quit",
                         QString("This work is still running:\n%1\n\nStop it and quit? Its results are lost; "
                                 "nothing of it is saved.")
                           .arg(jobs.join('\n')),
                         QMessageBox::NoButton, d->window);
    question.setObjectName("org.vrex.workbench.quit");
    QPushButton* stop = question.addButton("Stop and quit", QMessageBox::AcceptRole);
    QPushButton* back = question.addButton("Go back", QMessageBox::RejectRole);
    question.setDefaultButton(back);
    question.setEscapeButton(back);
    d->askingToQuit = true;
    question.exec();
    d->askingToQuit = false;
    if (question.clickedButton() != stop)
      return;
  }
  if (!RunningJobs::Descriptions().empty())
  {
    platform::Diagnostics::Info("quitting: the running jobs are asked to stop");
    RunningJobs::StopAll();
  }
  // Reads of files end at once (their reader processes are killed).
  d->quitting = true;
  if (d->reads)
    d->reads->CancelAll();
  // The event loop ends; Shutdown, which follows it, records the layout as
  // it is shown, closes the parts and writes the preferences.
  QCoreApplication::exit(0);
}

bool WorkbenchHost::IsQuitting() const
{
  return d->quitting;
}

bool WorkbenchHost::HasAbandonedJobs() const
{
  return d->abandonedJobs;
}

void WorkbenchHost::ShowError(const QString& title, const QString& text) const
{
  if (d->options.interactive && d->window)
    QMessageBox::warning(d->window, title, text);
}

void WorkbenchHost::OnPartOpened(orvane::IWorkbenchPart* part, const QString& id)
{
  if (id != QvrexDataManagerView::VIEW_ID)
    return;
  if (auto* manager = dynamic_cast<QvrexDataManagerView*>(part))
  {
    d->dataManager = manager;
    manager->SetDataStorage(d->storage);
    manager->SetSaveFunction([this](const QList<DataNode::Pointer>& nodes) { SaveNodesDialog(nodes); });
    manager->SetReinitFunction([this](const QList<DataNode::Pointer>& nodes) { ReinitNodes(nodes); });
    manager->SetConvertToSegmentationFunction(
      [this](const QList<DataNode::Pointer>& nodes)
      {
        QStringList errors;
        for (const DataNode::Pointer& node : nodes)
        {
          const QString error = WorkbenchFileIO::ConvertToSegmentation(node);
          if (error.isEmpty())
            platform::Diagnostics::Info("converted the node " + node->GetName() + " to a segmentation");
          else
          {
            platform::Diagnostics::Error(error.toStdString());
            errors.append(error);
          }
        }
        if (!errors.isEmpty())
          ShowError("Convert to segmentation", errors.join("\n\n"));
      });
  }
}

void WorkbenchHost::ReinitNodes(const QList<vrex::DataNode::Pointer>& nodes)
{
  // Without nodes the views fit everything shown; with nodes they fit the
  // first one that has data.
  RenderingManager* manager = RenderingManager::GetInstance();
  if (nodes.isEmpty())
  {
    if (d->storage)
      manager->InitializeViewsByBoundingObjects(d->storage);
    return;
  }
  for (const DataNode::Pointer& node : nodes)
  {
    if (node && node->GetData() && node->GetData()->GetTimeGeometry())
    {
      manager->InitializeViews(node->GetData()->GetTimeGeometry());
      return;
    }
  }
}

orvane::IEditorInput::Pointer WorkbenchHost::MakeStorageInput() const
{
  if (!d->setUp || !d->setUp->GetDataStorageService())
    return {};
  return orvane::IEditorInput::Pointer(
    new DataStorageEditorInput(d->setUp->GetDataStorageService()->GetActiveDataStorage()));
}
} // namespace vrex
