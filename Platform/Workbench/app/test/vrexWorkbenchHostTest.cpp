#include "vrexWorkbenchHostTestSupport.h"

#include "QvrexLogWidget.h"
#include "QvrexPreferencesDialog.h"
#include "QvrexStatusBar.h"
#include "QvrexWorkbenchApplication.h"
#include "hostTestPlugin.h"

#include "ctkPluginFramework.h"
#include "orvaneIIntroManager.h"
#include "orvaneMainWindowPresentation.h"
#include "vrexCoreServices.h"
#include "vrexIPreferences.h"
#include "vrexIPreferencesService.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexStatusBar.h"

#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QThreadPool>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace vrex::hosttest;

namespace
{
QStringList actionTexts(const QMenu* menu)
{
  QStringList texts;
  for (const QAction* action : menu->actions())
  {
    if (!action->isSeparator())
      texts.append(action->text());
  }
  return texts;
}

QMenu* subMenu(const QMenu* menu, const QString& title)
{
  for (QAction* action : menu->actions())
  {
    if (action->menu() && action->text() == title)
      return action->menu();
  }
  return nullptr;
}

bool hasEvent(const std::string& event)
{
  const auto& events = hostTestEvents();
  return std::find(events.begin(), events.end(), event) != events.end();
}

// The value of an entry of a preferences node, read from the file with an XML parser.
QString storedValue(const QString& file, const QString& nodeName, const QString& key)
{
  QFile input(file);
  if (!input.open(QIODevice::ReadOnly))
    return "<no file>";
  QXmlStreamReader reader(&input);
  QStringList nodes;
  while (!reader.atEnd())
  {
    reader.readNext();
    if (reader.isStartElement() && reader.name() == QLatin1String("node"))
      nodes.append(reader.attributes().value("name").toString());
    else if (reader.isEndElement() && reader.name() == QLatin1String("node"))
      nodes.removeLast();
    else if (reader.isStartElement() && reader.name() == QLatin1String("entry") && nodes.join('/') == nodeName &&
             reader.attributes().value("key") == key)
      return reader.attributes().value("value").toString();
  }
  return reader.hasError() ? "<malformed>" : "<absent>";
}

class WorkbenchHostTest : public ::testing::Test
{
protected:
  void SetUp() override { hostTestEvents().clear(); }

  // Opens the preferences dialog with Ctrl+P and lets answer fill it in.
  void WithPreferencesDialog(vrex::WorkbenchHost& host, std::function<void(QvrexPreferencesDialog*)> answer)
  {
    bool answered = false;
    vrex::testing::WhenModal<QvrexPreferencesDialog>(
      [&answered, answer](QvrexPreferencesDialog* dialog)
      {
        answered = true;
        answer(dialog);
      });
    QMainWindow* window = host.GetMainWindow();
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(answered);
  }
};

TEST_F(WorkbenchHostTest, StartsThePluginsAndListsThemWithTheirProblems)
{
  auto host = StartHost(TestOptions());
  const QString text = host->DescribePlugins();
  EXPECT_TRUE(text.contains("org.vrex.test.host\t1.0\tACTIVE\t")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString(HOST_TEST_PLUGIN_DIR) + "/liborg_vrex_test_host.so")) << text.toStdString();
  for (const char* builtIn : {"org.vrex.gui.qt.common", "org.vrex.gui.qt.datamanager", "org.vrex.gui.common",
                              "org.vrex.gui.qt.extapplication"})
    EXPECT_TRUE(text.contains(QString(builtIn) + "\t-\tACTIVE\tbuilt-in")) << builtIn;
  // The view whose class no activator registered is named at start-up, with its plug-in.
  EXPECT_TRUE(text.contains("org.vrex.test.host: the view org.vrex.test.host.views.unregistered names the class "
                            "'hostTestNoSuchClass'"))
    << text.toStdString();
}

TEST_F(WorkbenchHostTest, AMissingPluginFolderIsAProblemAndTheOthersRun)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  options.pluginPaths.prepend("/no/such/plugin/folder");
  auto host = StartHost(options);
  EXPECT_TRUE(host->Problems().join('\n').contains("/no/such/plugin/folder"));
  EXPECT_EQ(host->GetFramework()->getPlugin("org.vrex.test.host")->getState(), ctkPlugin::ACTIVE);
}

TEST_F(WorkbenchHostTest, ShowViewListsTheViewsByCategoryAndOpensThemAsDocks)
{
  auto host = StartHost(TestOptions());
  QMenu* showView = host->GetMenu("showView");
  ASSERT_NE(showView, nullptr);
  // Categories sorted, "Other" last; within one the plugin.xml order.
  EXPECT_EQ(actionTexts(showView), QStringList({"Data", "Host tests", "More host tests", "Other"}));
  EXPECT_EQ(actionTexts(subMenu(showView, "Host tests")),
            QStringList({"Colour view", "Plain view", "Unregistered view"}));
  EXPECT_EQ(actionTexts(subMenu(showView, "More host tests")), QStringList({"Second-category view"}));
  EXPECT_EQ(actionTexts(subMenu(showView, "Other")), QStringList({"Uncategorised view"}));
  EXPECT_EQ(actionTexts(subMenu(showView, "Data")), QStringList({"Data Manager"}));

  QAction* color = subMenu(showView, "Host tests")->findChild<QAction*>("org.vrex.test.host.views.color");
  ASSERT_NE(color, nullptr);
  color->trigger();
  auto* presentation = dynamic_cast<orvane::MainWindowPresentation*>(host->GetWorkbench()->GetPresentation());
  QDockWidget* dock = presentation->FindDock("org.vrex.test.host.views.color");
  ASSERT_NE(dock, nullptr);
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(dock->windowTitle(), "Colour view");
  const int views = host->GetPage()->GetViews().size();

  // Opening a shown view brings it to the front instead of a second dock.
  dock->hide();
  color->trigger();
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(host->GetPage()->GetViews().size(), views);
  const orvane::IWorkbenchPart* colorView = host->GetPage()->FindView("org.vrex.test.host.views.color").GetPointer();
  EXPECT_EQ(host->GetPage()->GetActivePart().GetPointer(), colorView);
}

TEST_F(WorkbenchHostTest, OpenViewAndOpenEditorOptionsOpenTheirParts)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  options.openViews = QStringList({"org.vrex.test.host.views.plain", "org.vrex.test.host.views.second"});
  options.openEditor = "org.vrex.test.host.editors.plain";
  auto host = StartHost(options);
  EXPECT_TRUE(host->GetPage()->FindView("org.vrex.test.host.views.plain"));
  EXPECT_TRUE(host->GetPage()->FindView("org.vrex.test.host.views.second"));
  // The standard display editor opens at start, the test editor beside it.
  EXPECT_EQ(host->GetPage()->GetEditorReferences().size(), 2);
  EXPECT_EQ(actionTexts(host->GetMenu("openEditor")), QStringList({"Display", "Plain editor"}));
}

TEST_F(WorkbenchHostTest, PreferencesOkStoresOnlyTheShownPagesAndFlushes)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  auto host = StartHost(options);
  WithPreferencesDialog(*host,
                        [](QvrexPreferencesDialog* dialog)
                        {
                          // The page's missing category became a group "Editors" at the top.
                          QTreeWidgetItem* group = dialog->FindItem("org.vrex.EditorsPreferencePage");
                          ASSERT_NE(group, nullptr);
                          EXPECT_EQ(group->parent(), nullptr);
                          EXPECT_EQ(group->text(0), "Editors");
                          QTreeWidgetItem* page = dialog->FindItem("org.vrex.test.host.pages.editor");
                          ASSERT_NE(page, nullptr);
                          EXPECT_EQ(page->parent(), group);
                          EXPECT_EQ(dialog->FindItem("org.vrex.test.host.pages.top")->parent(), nullptr);
                          EXPECT_TRUE(dialog->GetCreatedPageIds().isEmpty()); // created on selection only

                          ASSERT_TRUE(dialog->SelectPage("org.vrex.test.host.pages.editor"));
                          auto* edit = dialog->findChild<QLineEdit*>("value");
                          ASSERT_NE(edit, nullptr);
                          edit->setText("42");
                          dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                        });
  EXPECT_TRUE(hasEvent("ok hostTestPreferencePage"));
  EXPECT_FALSE(hasEvent("created hostTestSecondPreferencePage"));
  EXPECT_FALSE(hasEvent("ok hostTestSecondPreferencePage"));
  EXPECT_EQ(storedValue(options.preferencesFile, "org.vrex.test.host", "editorValue"), "42");
}

TEST_F(WorkbenchHostTest, PreferencesCancelLeavesTheFileAsItWas)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  auto host = StartHost(options);
  vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("org.vrex.test.host")->Put("topValue", "7");
  vrex::CoreServices::GetPreferencesService()->Flush();
  const std::string before = crg::testing::readFile(options.preferencesFile.toStdString());

  WithPreferencesDialog(*host,
                        [](QvrexPreferencesDialog* dialog)
                        {
                          ASSERT_TRUE(dialog->SelectPage("org.vrex.test.host.pages.top"));
                          auto* edit = dialog->findChild<QLineEdit*>("value");
                          ASSERT_NE(edit, nullptr);
                          EXPECT_EQ(edit->text(), "7");
                          edit->setText("99");
                          dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
                        });
  EXPECT_TRUE(hasEvent("cancel hostTestSecondPreferencePage"));
  EXPECT_FALSE(hasEvent("ok hostTestSecondPreferencePage"));
  EXPECT_EQ(crg::testing::readFile(options.preferencesFile.toStdString()), before);
}

// A receiver whose slot fails as a careless view's might.
class ThrowingReceiver : public QObject
{
  Q_OBJECT

public slots:
  void Fail() { throw std::runtime_error("the test slot failed"); }
};

TEST_F(WorkbenchHostTest, AnExceptionLeavingASlotIsLoggedAndTheWorkbenchGoesOn)
{
  auto host = StartHost(TestOptions());
  QSignalSpy logged(host->GetLogWidget(), &QvrexLogWidget::MessageAdded);
  ThrowingReceiver receiver;
  QTimer::singleShot(0, &receiver, &ThrowingReceiver::Fail);
  ASSERT_TRUE(logged.wait(5000));
  bool found = false;
  for (const QList<QVariant>& message : logged)
    found = found || (message[0].toInt() == int(vrex::platform::Diagnostics::Level::Error) &&
                      message[1].toString().contains("the test slot failed"));
  EXPECT_TRUE(found);

  // Still working: a view opens and the event loop delivers.
  host->GetPage()->ShowView("org.vrex.test.host.views.plain");
  EXPECT_TRUE(host->GetPage()->FindView("org.vrex.test.host.views.plain"));
  bool later = false;
  QTimer::singleShot(0, [&later]() { later = true; });
  QTRY_VERIFY(later);
}

TEST_F(WorkbenchHostTest, LogShowsDiagnosticsFromAnyThreadColouredByLevel)
{
  auto host = StartHost(TestOptions());
  QvrexLogWidget* log = host->GetLogWidget();
  const int before = log->count();
  std::thread writer(
    []()
    {
      vrex::platform::Diagnostics::Info("host test: information");
      vrex::platform::Diagnostics::Warning("host test: warning");
      vrex::platform::Diagnostics::Error("host test: error");
    });
  writer.join();
  QTRY_COMPARE(log->count(), before + 3);
  const struct
  {
    const char* text;
    vrex::platform::Diagnostics::Level level;
  } expected[] = {{"host test: information", vrex::platform::Diagnostics::Level::Info},
                  {"host test: warning", vrex::platform::Diagnostics::Level::Warning},
                  {"host test: error", vrex::platform::Diagnostics::Level::Error}};
  for (int i = 0; i < 3; ++i)
  {
    QListWidgetItem* item = log->item(before + i);
    EXPECT_TRUE(item->text().endsWith(expected[i].text)) << item->text().toStdString();
    EXPECT_EQ(QvrexLogWidget::LevelOf(item), expected[i].level);
    if (expected[i].level != vrex::platform::Diagnostics::Level::Info)
      EXPECT_EQ(item->foreground().color(), QvrexLogWidget::ColorOf(expected[i].level));
  }
  EXPECT_NE(QvrexLogWidget::ColorOf(vrex::platform::Diagnostics::Level::Warning),
            QvrexLogWidget::ColorOf(vrex::platform::Diagnostics::Level::Error));
}

TEST_F(WorkbenchHostTest, StatusBarShowsTextsAndTheGreyValue)
{
  auto host = StartHost(TestOptions());
  QStatusBar* bar = host->GetMainWindow()->statusBar();
  vrex::StatusBar::GetInstance()->DisplayText("hello", 0);
  EXPECT_EQ(bar->currentMessage(), "hello");
  vrex::StatusBar::GetInstance()->DisplayErrorText("broken");
  EXPECT_EQ(bar->currentMessage(), "broken");
  vrex::StatusBar::GetInstance()->DisplayGreyValueText("1024");
  EXPECT_EQ(host->GetStatusBar()->GetGreyValueText(), "1024");
  // From another thread it arrives through the event loop.
  std::thread([]() { vrex::StatusBar::GetInstance()->DisplayText("from a job", 0); }).join();
  QTRY_COMPARE(bar->currentMessage(), QString("from a job"));
  vrex::StatusBar::GetInstance()->DisplayText("short", 50);
  QTRY_COMPARE(bar->currentMessage(), QString());
}

struct IntroCase
{
  const char* name;
  const char* showIntroPreference; // null: not set
  bool introOption;
  bool opens;
};

void PrintTo(const IntroCase& c, std::ostream* os)
{
  *os << c.name;
}

class WorkbenchHostIntro : public WorkbenchHostTest, public ::testing::WithParamInterface<IntroCase>
{
};

TEST_P(WorkbenchHostIntro, OpensAsThePreferenceAndTheOptionSay)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  options.intro = GetParam().introOption;
  if (GetParam().showIntroPreference)
  {
    vrex::CoreServices::GetPreferencesService()->InitializeStorage(options.preferencesFile.toStdString());
    vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Put("showIntro",
                                                                             GetParam().showIntroPreference);
    vrex::CoreServices::GetPreferencesService()->Flush();
  }
  auto host = StartHost(options);
  orvane::IIntroPart::Pointer intro = host->GetWorkbench()->GetIntroManager()->GetIntro();
  EXPECT_EQ(intro.IsNotNull(), GetParam().opens);
  if (!intro)
    return;
  auto* presentation = dynamic_cast<orvane::MainWindowPresentation*>(host->GetWorkbench()->GetPresentation());
  QTabWidget* editors = presentation->GetEditorArea();
  // The standard display editor and the intro.
  ASSERT_EQ(editors->count(), 2);
  const int introTab = editors->count() - 1;
  EXPECT_NE(editors->tabText(introTab), "Display");
  intro = nullptr;
  // Closing the tab destroys the part.
  emit editors->tabCloseRequested(introTab);
  QTRY_VERIFY(hasEvent("intro destroyed"));
  EXPECT_TRUE(host->GetWorkbench()->GetIntroManager()->GetIntro().IsNull());
}

const IntroCase introCases[] = {
  {"ByDefault", nullptr, true, true},
  {"PreferenceTrue", "true", true, true},
  {"PreferenceFalse", "false", true, false},
  {"NoIntroOption", "true", false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, WorkbenchHostIntro, ::testing::ValuesIn(introCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Emits a job's result from a pool thread, blocking until the receivers ran.
class JobResultEmitter : public QObject
{
  Q_OBJECT

signals:
  void Result();
};

class ResultCounter : public QObject
{
  Q_OBJECT

public:
  std::atomic<int> count{0};

public slots:
  void OnResult() { ++count; }
};

TEST_F(WorkbenchHostTest, ClosingWithAJobRunningEndsCleanly)
{
  auto host = StartHost(TestOptions());
  auto* view = dynamic_cast<hostTestColorView*>(host->GetPage()->ShowView("org.vrex.test.host.views.color").GetPointer());
  ASSERT_NE(view, nullptr);
  hostTestColorView::resultsReceived = 0;

  JobResultEmitter emitter;
  ResultCounter survivor;
  QObject::connect(&emitter, &JobResultEmitter::Result, view, &hostTestColorView::OnJobResult,
                   Qt::BlockingQueuedConnection);
  QObject::connect(&emitter, &JobResultEmitter::Result, &survivor, &ResultCounter::OnResult,
                   Qt::BlockingQueuedConnection);
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  QThreadPool::globalInstance()->start(
    [&emitter, &started, &finished]()
    {
      started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      emit emitter.Result();
      finished = true;
    });
  QTRY_VERIFY(started);

  // The view closes before the result arrives; the GUI thread keeps
  // serving the blocking-queued result of the survivor meanwhile.
  EXPECT_TRUE(host->Shutdown());
  EXPECT_TRUE(finished);
  EXPECT_EQ(survivor.count, 1);
  EXPECT_EQ(hostTestColorView::resultsReceived, 0);
  EXPECT_FALSE(host->Shutdown());
}

TEST_F(WorkbenchHostTest, ShutdownClosesTheIntroFirstAndFlushesThePreferences)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  options.intro = true;
  options.openViews = QStringList({"org.vrex.test.host.views.plain"});
  auto host = StartHost(options);
  ASSERT_TRUE(host->GetWorkbench()->GetIntroManager()->GetIntro());
  vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("org.vrex.test.host")->Put("atExit", "yes");
  orvane::Workbench::Pointer workbench = host->GetWorkbench();
  EXPECT_TRUE(host->Shutdown());
  EXPECT_TRUE(workbench->IsClosing());
  EXPECT_TRUE(hasEvent("intro destroyed"));
  EXPECT_EQ(storedValue(options.preferencesFile, "org.vrex.test.host", "atExit"), "yes");
}

TEST_F(WorkbenchHostTest, PluginManualsOpenInABrowser)
{
  auto host = StartHost(TestOptions());
  QMenu* manuals = host->GetMenu("manuals");
  ASSERT_NE(manuals, nullptr);
  QAction* manual = manuals->findChild<QAction*>("org.vrex.test.host");
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(manual->text(), "Host test plug-in");
  manual->trigger();
  auto* browser = host->GetMainWindow()->findChild<QTextBrowser*>("browser");
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->toPlainText().contains("The manual of the host's test plug-in."))
    << browser->toPlainText().toStdString();
}
TEST_F(WorkbenchHostTest, PerspectiveMenuSwitchesTheDocksAndResetRestoresThePerspectivesViews)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  options.openViews = QStringList({"org.vrex.test.host.views.plain"});
  auto host = StartHost(options);
  auto* presentation = dynamic_cast<orvane::MainWindowPresentation*>(host->GetWorkbench()->GetPresentation());
  QDockWidget* dataManager = presentation->FindDock("org.vrex.views.datamanager");
  QDockWidget* plain = presentation->FindDock("org.vrex.test.host.views.plain");
  ASSERT_TRUE(dataManager && plain);
  EXPECT_TRUE(dataManager->isVisible() && plain->isVisible());

  QMenu* perspectives = host->GetMenu("perspective");
  ASSERT_NE(perspectives, nullptr);
  EXPECT_EQ(actionTexts(perspectives), QStringList({"Editor", "Default", "Plain"}));
  perspectives->findChild<QAction*>("org.vrex.vrexworkbench.perspectives.editor")->trigger();
  EXPECT_FALSE(dataManager->isVisible());
  EXPECT_FALSE(plain->isVisible());
  perspectives->findChild<QAction*>("org.vrex.vrexworkbench.perspectives.default")->trigger();
  EXPECT_TRUE(dataManager->isVisible());
  EXPECT_TRUE(plain->isVisible());

  // Reset: the perspective's own views, the data manager.
  dataManager->hide();
  host->GetMenu("window")->findChild<QAction*>("resetPerspective")->trigger();
  EXPECT_TRUE(dataManager->isVisible());
  EXPECT_FALSE(plain->isVisible());
}

TEST_F(WorkbenchHostTest, AViewClosedAndOpenedAgainComesBackWhereTheUserLeftIt)
{
  auto host = StartHost(TestOptions());
  QMainWindow* window = host->GetMainWindow();
  auto* presentation = dynamic_cast<orvane::MainWindowPresentation*>(host->GetWorkbench()->GetPresentation());
  QAction* plain =
    subMenu(host->GetMenu("showView"), "Host tests")->findChild<QAction*>("org.vrex.test.host.views.plain");
  ASSERT_NE(plain, nullptr);
  plain->trigger();
  QDockWidget* dock = presentation->FindDock("org.vrex.test.host.views.plain");
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
  window->addDockWidget(Qt::BottomDockWidgetArea, dock);

  // The dock's close button closes the view.
  dock->close();
  QTRY_VERIFY(!host->GetPage()->FindView("org.vrex.test.host.views.plain"));
  ASSERT_EQ(presentation->FindDock("org.vrex.test.host.views.plain"), nullptr);
  plain->trigger();
  dock = presentation->FindDock("org.vrex.test.host.views.plain");
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
  EXPECT_TRUE(dock->isVisible());
  // A view never placed still opens on the left.
  host->ShowView("org.vrex.test.host.views.second");
  EXPECT_EQ(window->dockWidgetArea(presentation->FindDock("org.vrex.test.host.views.second")), Qt::LeftDockWidgetArea);
}

TEST_F(WorkbenchHostTest, WhatAPluginGoneSinceTheLastRunBroughtIsLeftOutAtTheNextStart)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  auto host = StartHost(options);
  ASSERT_TRUE(host->ShowView("org.vrex.test.host.views.plain"));
  ASSERT_TRUE(host->GetWorkbench()->ShowPerspective("org.vrex.test.host.perspectives.plain",
                                                    host->GetWorkbench()->GetActiveWorkbenchWindow()));
  ASSERT_TRUE(host->Shutdown());
  host.reset();

  // Its perspective and its view were left open; the default perspective
  // and no view but the data manager, with nothing to report.
  options.pluginPaths.clear();
  host = StartHost(options);
  EXPECT_EQ(host->GetPage()->GetPerspective()->GetId(), "org.vrex.vrexworkbench.perspectives.default");
  ASSERT_EQ(host->GetPage()->GetViews().size(), 1);
  EXPECT_EQ(host->GetPage()->GetViews().front()->GetSite()->GetId(), "org.vrex.views.datamanager");
  EXPECT_TRUE(host->GetWorkbench()->GetProblems().isEmpty()) << host->GetWorkbench()->GetProblems().join('\n').toStdString();
}

// Run as a child by ThePerspectiveAndLayoutLeftInOneRunAreRestoredInTheNext,
// on the preferences file named by $HOST_TEST_SHARED_PREFERENCES; the role
// says which run it is.
TEST(WorkbenchHostProcess, Role)
{
  const char* file = std::getenv("HOST_TEST_SHARED_PREFERENCES");
  const char* role = std::getenv("HOST_TEST_ROLE");
  if (file == nullptr || role == nullptr)
    GTEST_SKIP() << "only run as a child";
  vrex::WorkbenchHost::Options options = TestOptions();
  options.preferencesFile = file;
  auto host = StartHost(options);
  QMainWindow* window = host->GetMainWindow();
  auto* presentation = dynamic_cast<orvane::MainWindowPresentation*>(host->GetWorkbench()->GetPresentation());
  ASSERT_NE(presentation, nullptr);
  QDockWidget* dataManager = presentation->FindDock("org.vrex.views.datamanager");
  ASSERT_NE(dataManager, nullptr);
  QMenu* perspectives = host->GetMenu("perspective");
  ASSERT_NE(perspectives, nullptr);
  const QString plainView = "org.vrex.test.host.views.plain";
  const QString secondView = "org.vrex.test.host.views.second";
  QApplication::processEvents();
  if (std::string(role) == "first")
  {
    EXPECT_EQ(host->GetPage()->GetPerspective()->GetId(), "org.vrex.vrexworkbench.perspectives.default");
    // No stored layout: the data manager on the left, wide enough for names.
    EXPECT_EQ(window->dockWidgetArea(dataManager), Qt::LeftDockWidgetArea);
    EXPECT_NEAR(dataManager->width(), 280, 20);
    // The user moves it to the right and widens it, opens two views, puts
    // one at the top and closes it, the other at the bottom, and ends in
    // the editor perspective.
    window->addDockWidget(Qt::RightDockWidgetArea, dataManager);
    window->resizeDocks({dataManager}, {450}, Qt::Horizontal);
    ASSERT_TRUE(host->ShowView(plainView));
    ASSERT_TRUE(host->ShowView(secondView));
    window->addDockWidget(Qt::TopDockWidgetArea, presentation->FindDock(plainView));
    window->addDockWidget(Qt::BottomDockWidgetArea, presentation->FindDock(secondView));
    QApplication::processEvents();
    presentation->FindDock(plainView)->close();
    QTRY_VERIFY(!host->GetPage()->FindView(plainView));
    ASSERT_EQ(window->dockWidgetArea(dataManager), Qt::RightDockWidgetArea);
    ASSERT_NEAR(dataManager->width(), 450, 20);
    perspectives->findChild<QAction*>("org.vrex.vrexworkbench.perspectives.editor")->trigger();
    EXPECT_FALSE(dataManager->isVisible());
  }
  else
  {
    // It starts where the user left it: the editor perspective, with the
    // view that was open (hidden there).
    EXPECT_EQ(host->GetPage()->GetPerspective()->GetId(), "org.vrex.vrexworkbench.perspectives.editor");
    EXPECT_FALSE(dataManager->isVisible());
    ASSERT_TRUE(host->GetPage()->FindView(secondView));
    QDockWidget* second = presentation->FindDock(secondView);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(host->GetPage()->FindView(plainView));
    // The default perspective keeps its layout, also for the view closed
    // then and opened only now.
    perspectives->findChild<QAction*>("org.vrex.vrexworkbench.perspectives.default")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(dataManager->isVisible());
    EXPECT_EQ(window->dockWidgetArea(dataManager), Qt::RightDockWidgetArea);
    EXPECT_NEAR(dataManager->width(), 450, 20);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(window->dockWidgetArea(second), Qt::BottomDockWidgetArea);
    ASSERT_TRUE(host->ShowView(plainView));
    QDockWidget* plain = presentation->FindDock(plainView);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(window->dockWidgetArea(plain), Qt::TopDockWidgetArea);
    EXPECT_TRUE(plain->isVisible());
  }
  EXPECT_TRUE(host->Shutdown());
}

TEST(WorkbenchHostProcesses, ThePerspectiveAndLayoutLeftInOneRunAreRestoredInTheNext)
{
  const QString file = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/shared-preferences.xml";
  for (const char* role : {"first", "second"})
  {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOST_TEST_SHARED_PREFERENCES", file);
    environment.insert("HOST_TEST_ROLE", role);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WorkbenchHostProcess.Role"});
    ASSERT_TRUE(child.waitForFinished(120000)) << role;
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << role << "\n" << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << role << "\n" << output.toStdString();
    // Both are in the file after the first run.
    for (const char* key : {"perspective.org.vrex.vrexworkbench.perspectives.default", "activePerspective", "openViews"})
      EXPECT_NE(storedValue(file, "org.orvane.ui.workbench", key).left(1), "<") << role << " " << key;
  }
}
} // namespace

#include "vrexWorkbenchHostTest.moc"
