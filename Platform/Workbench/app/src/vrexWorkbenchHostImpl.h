#ifndef VREXWORKBENCHHOSTIMPL_H
#define VREXWORKBENCHHOSTIMPL_H

// The host's state and the classes of its own that its parts share (the
// host's start and end, its menus, its file dialogs and reads). Private to
// the host's sources.
#include "vrexWorkbenchHost.h"

#include "QvrexDataManagerView.h"
#include "QvrexLogWidget.h"
#include "QvrexStatusBar.h"

#include "orvaneExtensionRegistry.h"
#include "orvaneExtensionType.h"
#include "orvaneIPartListener.h"
#include "orvaneMainWindowPresentation.h"

#include "ctkPluginFramework.h"

#include "vrexLogBackendCout.h"
#include "vrexWorkbenchBackgroundReads.h"
#include "vrexWorkbenchLogBackend.h"
#include "vrexWorkbenchSetUp.h"
#include "vrexWorkbenchWebViewWatcher.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>

namespace vrex
{
// The views the plug-ins contribute, as Window > Show View offers them: the
// testing harness's stand-in parts left out.
inline QList<orvane::ConfigurationElement::Pointer> OfferedViews(const orvane::ExtensionRegistry& registry)
{
  QList<orvane::ConfigurationElement::Pointer> views;
  for (const auto& element : registry.GetConfigurationElementsFor(orvane::ExtensionPoints::Views))
  {
    const QString id = element->GetAttribute("id");
    if (element->GetName() == "view" && !id.isEmpty() && !id.startsWith("org.vrex.testing.harness."))
      views.append(element);
  }
  return views;
}

// Tells the host which parts open, so that the data manager gets the
// storage and the host's actions.
class HostPartListener : public orvane::IPartListener
{
public:
  explicit HostPartListener(std::function<void(orvane::IWorkbenchPart*, const QString&)> opened)
    : m_Opened(std::move(opened))
  {
  }
  Events::Types GetPartEventTypes() const override { return Events::OPENED; }
  void PartOpened(const orvane::IWorkbenchPartReference::Pointer& reference) override
  {
    m_Opened(reference->GetPart().GetPointer(), reference->GetId());
  }

private:
  std::function<void(orvane::IWorkbenchPart*, const QString&)> m_Opened;
};

// The main window. Closing it (File > Quit, its close button, the desktop's
// request) ends the program: the window stays as it is until the program
// has recorded its layout, also while views float in windows of their own,
// which would otherwise keep the program running.
class HostMainWindow : public QMainWindow
{
public:
  explicit HostMainWindow(std::function<void()> closeRequested) : m_CloseRequested(std::move(closeRequested)) {}

protected:
  void closeEvent(QCloseEvent* event) override
  {
    event->ignore();
    if (m_CloseRequested)
      m_CloseRequested();
  }

private:
  std::function<void()> m_CloseRequested;
};

struct WorkbenchHost::Impl
{
  Options options;
  bool started = false;
  bool shutDown = false;
  QStringList problems;

  DataStorage::Pointer storage;
  std::unique_ptr<ctkPluginFramework> framework;
  // Built-in plug-ins, the data-storage service, perspectives and the
  // render-window-part tracking, shared with the test harness.
  std::unique_ptr<WorkbenchSetUp> setUp;
  QPointer<QMainWindow> window;
  std::unique_ptr<orvane::MainWindowPresentation> presentation;
  orvane::Workbench::Pointer workbench;
  std::unique_ptr<HostPartListener> partListener;
  QPointer<QvrexLogWidget> log;
  QPointer<QDockWidget> logDock;
  QPointer<QAction> showWelcomePage;
  // The system's log records into the log window and onto the console.
  std::unique_ptr<WorkbenchLogBackend> logBackend;
  std::unique_ptr<LogBackendCout> consoleBackend;
  std::unique_ptr<WebViewWatcher> webViews;
  std::unique_ptr<QvrexStatusBar> statusBar;
  QPointer<QvrexDataManagerView> dataManager;
  std::map<QString, QPointer<QMenu>> menus;
  QPointer<QAction> saveSelected;
  std::unique_ptr<QTemporaryDir> helpDirectory;
  bool viewsInitialized = false;
  // The reads of files, in threads of their own.
  std::unique_ptr<WorkbenchBackgroundReads> reads;
  // The quit question is open (a second Quit waits for its answer).
  bool askingToQuit = false;
  // Quit has ended the event loops.
  bool quitting = false;
  bool abandonedJobs = false;
};
} // namespace vrex

#endif
