/*
 * Builds the main window's menu bar and fills the menus whose entries depend on the plug-ins:
 * views, editors, perspectives and manuals. CreateMenus lays out the fixed entries and empty
 * submenus, enters each menu by name in the host's state, and ends with RebuildMenus, whose Fill
 * methods ask for the submenus by those names. The window, the workbench and the plug-in framework
 * must exist by then. A manual's entry leads to ShowManual, which copies the help file to disk,
 * registers it with a help engine and shows its pages in a browser fed by that engine.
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
QIcon contributedIcon(const orvane::ConfigurationElement::Pointer& element)
{
  const QString icon = element->GetAttribute("icon");
  if (icon.isEmpty())
    return QIcon();
  const QString path = ":/" + element->GetContributor() + "/" + icon;
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

// Shows a help page of a plug-in's manual, reading pages and images from the
// help engine.
class ManualBrowser : public QTextBrowser
{
public:
  ManualBrowser(QHelpEngineCore* engine, QWidget* parent) : QTextBrowser(parent), m_Engine(engine) {}

  // The browser asks here for the page and for what the page refers to. Empty data means that the
  // engine holds nothing under that name, and then Qt's own lookup gets its turn.
  QVariant loadResource(int type, const QUrl& name) override
  {
    const QByteArray data = m_Engine->fileData(name);
    if (!data.isEmpty())
    {
      // The document takes images decoded; data that cannot be decoded gives a null image.
      // Everything else, pages and style sheets alike, goes back as UTF-8 text.
      if (type == QTextDocument::ImageResource)
      {
        QImage image;
        image.loadFromData(data);
        return image;
      }
      return QString::fromUtf8(data);
    }
    return QTextBrowser::loadResource(type, name);
  }

private:
  // Not owned: ShowManual makes the engine a child of the same dialog as the browser.
  QHelpEngineCore* m_Engine;
};
} // namespace

// The menus of the main window (File, Window, Help and those plug-ins add)
// and the manuals they show.
void WorkbenchHost::CreateMenus()
{
  QMenuBar* bar = d->window->menuBar();
  // Adds to the parent menu when there is one, else to the menu bar, so a caller passes one of the
  // two and null for the other. The name is also the key in d->menus and must match the one the
  // Fill method asks for.
  auto addMenu = [this](QMenu* parent, QMenuBar* menuBar, const QString& title, const QString& name)
  {
    QMenu* menu = parent ? parent->addMenu(title) : menuBar->addMenu(title);
    menu->setObjectName(name);
    d->menus[name] = menu;
    return menu;
  };

  QMenu* file = addMenu(nullptr, bar, "&File", "file");
  QAction* open = file->addAction("&Open...", this, &WorkbenchHost::OpenFileDialog);
  open->setObjectName("open");
  open->setShortcut(QKeySequence::Open);
  d->saveSelected = file->addAction("&Save selected...", this, &WorkbenchHost::SaveSelectedDialog);
  d->saveSelected->setObjectName("saveSelected");
  file->addSeparator();
  file->addAction("Save s&cene...", this, &WorkbenchHost::SaveSceneDialog)->setObjectName("saveScene");
  file->addAction("&Load scene...", this, &WorkbenchHost::LoadSceneDialog)->setObjectName("loadScene");
  file->addSeparator();
  // The DICOM reader's option, kept in the preferences: off, a series with
  // a file that cannot be read is refused.
  QAction* leaveOut = file->addAction("Leave out &unreadable files of DICOM series");
  leaveOut->setObjectName("leaveOutUnreadableFiles");
  leaveOut->setCheckable(true);
  // Set before the toggled signal is connected, so that showing the stored preference does not
  // write it back.
  leaveOut->setChecked(WorkbenchFileIO::LeavesOutUnreadableSeriesFiles());
  connect(leaveOut, &QAction::toggled, this, [](bool checked) { WorkbenchFileIO::SetLeaveOutUnreadableSeriesFiles(checked); });
  file->addSeparator();
  QAction* quit = file->addAction("&Quit", this, &WorkbenchHost::Quit);
  quit->setObjectName("quit");
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // Ctrl+Q quits from every window of the program that no modal dialog
  // blocks: a floating view, the "Reading" dialog in front.
  quit->setShortcutContext(Qt::ApplicationShortcut);

  QMenu* window = addMenu(nullptr, bar, "&Window", "window");
  addMenu(window, nullptr, "Show &View", "showView");
  addMenu(window, nullptr, "Open &Editor", "openEditor");
  addMenu(window, nullptr, "&Perspective", "perspective");
  QAction* reset = window->addAction("&Reset perspective", this, &WorkbenchHost::ResetPerspective);
  reset->setObjectName("resetPerspective");
  d->showWelcomePage = window->addAction("&Welcome page", this, &WorkbenchHost::ShowWelcomePage);
  d->showWelcomePage->setObjectName("welcomePage");
  window->addSeparator();
  QAction* preferences = window->addAction("&Preferences...", this, &WorkbenchHost::ShowPreferencesDialog);
  preferences->setObjectName("preferences");
  preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));

  QMenu* help = addMenu(nullptr, bar, "&Help", "help");
  help->addAction("&About", this, &WorkbenchHost::ShowAbout)->setObjectName("about");
  help->addAction("&Loaded plug-ins", this, &WorkbenchHost::ShowLoadedPlugins)->setObjectName("loadedPlugins");
  addMenu(help, nullptr, "Plug-in &manuals", "manuals");

  // Comes last, because each Fill method returns at once when its menu does not exist yet.
  RebuildMenus();
}

void WorkbenchHost::RebuildMenus()
{
  // Each Fill method clears its menu before it adds entries, so this can run again after the
  // contributions change without doubling them.
  FillShowViewMenu();
  FillOpenEditorMenu();
  FillPerspectiveMenu();
  FillManualsMenu();
  // The entry stays in the menu but is greyed out while there is no workbench or the workbench has
  // no intro.
  if (d->showWelcomePage)
    d->showWelcomePage->setEnabled(d->workbench && d->workbench->GetIntroManager()->HasIntro());
}

void WorkbenchHost::FillShowViewMenu()
{
  QMenu* menu = GetMenu("showView");
  if (!menu)
    return;
  menu->clear();
  // The host's log first: it is no plug-in's view, and it can be closed.
  QAction* log = menu->addAction("Log", this, &WorkbenchHost::ShowLog);
  log->setObjectName("showLog");
  menu->addSeparator();
  // Categories in the order they first appear; views without one under "Other".
  std::vector<std::pair<QString, QMenu*>> categories;
  // Returns the submenu of a category and creates it at first use. It has the Show View menu as
  // its parent but no place in it yet; that comes after the sorting below.
  auto categoryMenu = [&](const QString& name)
  {
    for (const auto& category : categories)
    {
      if (category.first == name)
        return category.second;
    }
    QMenu* sub = new QMenu(name, menu);
    sub->setObjectName("category:" + name);
    categories.emplace_back(name, sub);
    return sub;
  };
  for (const auto& element : OfferedViews(*d->workbench->GetExtensionRegistry()))
  {
    const QString id = element->GetAttribute("id");
    const QString category = element->GetAttribute("category").isEmpty() ? "Other" : element->GetAttribute("category");
    QAction* action = categoryMenu(category)->addAction(contributedIcon(element),
                                                       element->GetAttribute("name").isEmpty() ? id
                                                                                               : element->GetAttribute("name"));
    action->setObjectName(id);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id]() { ShowView(id); });
  }
  // Replaces the order of first appearance with the locale's order of names, Other last. With a as
  // Other and b as Tools, exactly one is Other and b is not, so the result is false and Other goes
  // behind. Views within a category keep the registry's order.
  std::sort(categories.begin(), categories.end(),
            [](const auto& a, const auto& b)
            {
              if ((a.first == "Other") != (b.first == "Other"))
                return b.first == "Other";
              return a.first.localeAwareCompare(b.first) < 0;
            });
  for (const auto& category : categories)
    menu->addMenu(category.second);
  // Enabled without a test for entries, unlike the menus below, since the Log entry is there even
  // when no view is offered.
  menu->setEnabled(true);
}

void WorkbenchHost::FillOpenEditorMenu()
{
  QMenu* menu = GetMenu("openEditor");
  if (!menu)
    return;
  menu->clear();
  for (const auto& element :
       d->workbench->GetExtensionRegistry()->GetConfigurationElementsFor(orvane::ExtensionPoints::Editors))
  {
    const QString id = element->GetAttribute("id");
    // Elements of another kind are passed over, and so is an editor without an id, which its entry
    // could not name to OpenEditor.
    if (element->GetName() != "editor" || id.isEmpty())
      continue;
    QAction* action =
      menu->addAction(contributedIcon(element), element->GetAttribute("name").isEmpty() ? id : element->GetAttribute("name"));
    action->setObjectName(id);
    action->setData(id);
    connect(action, &QAction::triggered, this,
            [this, id]()
            {
              // The page is looked up when the entry is chosen, not when the menu is filled;
              // without a page the choice does nothing.
              if (orvane::IWorkbenchPage::Pointer page = GetPage())
                page->OpenEditor(MakeStorageInput(), id);
            });
  }
  menu->setEnabled(!menu->isEmpty());
}

void WorkbenchHost::FillPerspectiveMenu()
{
  QMenu* menu = GetMenu("perspective");
  if (!menu)
    return;
  menu->clear();
  for (const auto& perspective : d->workbench->GetPerspectiveRegistry()->GetPerspectives())
  {
    const QString id = perspective->GetId();
    QAction* action = menu->addAction(perspective->GetLabel().isEmpty() ? id : perspective->GetLabel());
    action->setObjectName(id);
    // The id is captured by value because the loop's variable is gone when the entry is chosen;
    // the active window is asked for only then.
    connect(action, &QAction::triggered, this,
            [this, id]() { d->workbench->ShowPerspective(id, d->workbench->GetActiveWorkbenchWindow()); });
  }
  menu->setEnabled(!menu->isEmpty());
}

void WorkbenchHost::FillManualsMenu()
{
  QMenu* menu = GetMenu("manuals");
  if (!menu)
    return;
  menu->clear();
  for (const auto& plugin : d->framework->plugins())
  {
    // A plug-in that is not active now gets no entry; if it starts later, its manual appears after
    // the next filling.
    if (plugin->getState() != ctkPlugin::ACTIVE)
      continue;
    const QString folder = ":/" + plugin->getSymbolicName() + "/resources";
    // One entry for each .qch file: a plug-in with two of them gets two entries with the same
    // title.
    for (const QString& name : QDir(folder).entryList({"*.qch"}, QDir::Files))
    {
      const QString title = plugin->getHeaders().value("Plugin-Name", plugin->getSymbolicName());
      QAction* action = menu->addAction(title);
      action->setObjectName(plugin->getSymbolicName());
      const QString path = folder + "/" + name;
      connect(action, &QAction::triggered, this, [this, title, path]() { ShowManual(title, path); });
    }
  }
  menu->setEnabled(!menu->isEmpty());
}

void WorkbenchHost::ShowManual(const QString& title, const QString& resourcePath)
{
  // The help engine reads files: the manual is copied out of the plug-in's
  // resources into a folder that lives as long as the host.
  if (!d->helpDirectory)
    d->helpDirectory.reset(new QTemporaryDir);
  const QString qch = d->helpDirectory->filePath(QFileInfo(resourcePath).fileName());
  // A copy from an earlier opening is used again: QFile::copy does not overwrite and would report
  // failure for an existing target.
  if (!QFile::exists(qch) && !QFile::copy(resourcePath, qch))
  {
    ShowError("Manual", QString("The manual of %1 could not be read.").arg(title));
    return;
  }
  auto* dialog = new QDialog(d->window);
  dialog->setObjectName("org.vrex.workbench.manual");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title);
  dialog->resize(700, 600);
  // The collection file lies beside the copy: guide.qch gives guide.qhc. The engine is the
  // dialog's child and is deleted with it.
  auto* engine = new QHelpEngineCore(d->helpDirectory->filePath(QFileInfo(resourcePath).baseName() + ".qhc"), dialog);
  engine->setupData();
  const QString ns = QHelpEngineCore::namespaceName(qch);
  // A collection keeps its registrations and refuses a namespace it already has, so a manual found
  // there is not registered again.
  if (!engine->registeredDocumentations().contains(ns))
    engine->registerDocumentation(qch);
  QList<QUrl> pages = engine->files(ns, QString(), "html");
  auto* browser = new ManualBrowser(engine, dialog);
  browser->setObjectName("browser");
  if (pages.isEmpty())
  {
    browser->setPlainText(QString("The manual of %1 has no pages.").arg(title));
  }
  else
  {
    // The first listed page serves when there is no index.html. The loop runs to the end, so of
    // several index.html pages the last one is shown.
    QUrl first = pages.front();
    for (const QUrl& page : pages)
    {
      if (page.fileName() == "index.html")
        first = page;
    }
    // This makes the browser call loadResource, so the manual must be registered with the engine
    // by now.
    browser->setSource(first);
  }
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(browser);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  layout->addWidget(buttons);
  // Does not block, so several manuals can be open side by side.
  dialog->show();
}
} // namespace vrex
