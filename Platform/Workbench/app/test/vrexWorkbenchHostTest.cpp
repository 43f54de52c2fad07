/*
 * Drives a complete workbench host from outside, through its menus, key presses, docks, dialogs
 * and log, and checks what the user would see and what ends up in the preferences file. A typical
 * test takes TestOptions(), changes a few fields, calls StartHost and then works on the returned
 * host; tests of stored state call Shutdown first and read the file or start another host on the
 * same options. The list behind hostTestEvents is shared between tests, so the fixture empties it
 * before each one. Results that arrive through the event loop are awaited with the QTRY macros,
 * and modal dialogs are answered by a handler armed before the call that opens them. The classes
 * with Q_OBJECT have to stand ahead of the moc include near the end, because the generated code
 * needs their definitions; the tests behind it declare no such class.
 */
#include "vrexWorkbenchHostTestSupport.h"
#include "vrexStoredPreference.h"

#include "QvrexDataManagerView.h"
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
#include "vrexPseudoLogStream.h"
#include "vrexStatusBar.h"

#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QThreadPool>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <thread>

using namespace vrex::hosttest;

namespace
{
// Gives the entry titles in menu order. A submenu counts as one entry under its own title, because
// Qt represents it by an action in the parent menu.
QStringList actionTexts(const QMenu* menu)
{
  QStringList texts;
  for (const QAction* action : menu->actions())
  {
    // Separators are actions too, and would put empty or unexpected texts into the lists the tests
    // compare.
    if (!action->isSeparator())
      texts.append(action->text());
  }
  return texts;
}

// Returns the first submenu with exactly this title, or null. A plain action with the same text is
// passed over, because only an action that carries a menu counts.
QMenu* subMenu(const QMenu* menu, const QString& title)
{
  for (QAction* action : menu->actions())
  {
    if (action->menu() && action->text() == title)
      return action->menu();
  }
  return nullptr;
}

// Compares whole strings, so "ok hostTestPreferencePage" is not satisfied by "ok
// hostTestSecondPreferencePage".
bool hasEvent(const std::string& event)
{
  const auto& events = hostTestEvents();
  return std::find(events.begin(), events.end(), event) != events.end();
}

class WorkbenchHostTest : public ::testing::Test
{
protected:
  // Events left by an earlier test in the same process would otherwise satisfy hasEvent, or break
  // a check that something did not happen.
  void SetUp() override { hostTestEvents().clear(); }

  // Opens the preferences dialog with Ctrl+P and lets answer fill it in.
  void WithPreferencesDialog(vrex::WorkbenchHost& host, std::function<void(QvrexPreferencesDialog*)> answer)
  {
    // The handler is armed before the key press, because the dialog is modal: it has to be
    // answered while keyClick is still running. That is also why the flag can be captured by
    // reference.
    bool answered = false;
    vrex::testing::WhenModal<QvrexPreferencesDialog>(
      [&answered, answer](QvrexPreferencesDialog* dialog)
      {
        answered = true;
        answer(dialog);
      });
    QMainWindow* window = host.GetMainWindow();
    // Qt delivers a window's shortcuts only while that window is active, so Ctrl+P would go
    // nowhere without this.
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    // If the shortcut opened nothing, answer and all the expectations inside it would be skipped
    // silently; this check turns that into a failure.
    EXPECT_TRUE(answered);
  }
};

TEST_F(WorkbenchHostTest, StartsThePluginsAndListsThemWithTheirProblems)
{
  auto host = StartHost(TestOptions());
  const QString text = host->DescribePlugins();
  // One plug-in is one line of tab-separated fields: id, version, state and then the place it came
  // from. The trailing tab makes sure that ACTIVE is the whole state field.
  EXPECT_TRUE(text.contains("org.vrex.test.host\t1.0\tACTIVE\t")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString(HOST_TEST_PLUGIN_DIR) + "/liborg_vrex_test_host.so")) << text.toStdString();
  // Built-in plug-ins have no library of their own to point at, so the version field holds "-" and
  // the place reads "built-in".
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
  // The missing folder goes in front of the real one, so the test also shows that the search
  // continues after a folder that failed.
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
  // The log first; categories sorted, "Other" last; within one the plugin.xml order.
  EXPECT_EQ(actionTexts(showView), QStringList({"Log", "Data", "Host tests", "More host tests", "Other"}));
  // "Unregistered view" is listed although no class was registered for it, so the menu does not
  // depend on whether a view can be created.
  EXPECT_EQ(actionTexts(subMenu(showView, "Host tests")),
            QStringList({"Colour view", "Selection view", "Web view", "Job view", "Plain view", "Unregistered view"}));
  EXPECT_EQ(actionTexts(subMenu(showView, "More host tests")), QStringList({"Second-category view"}));
  EXPECT_EQ(actionTexts(subMenu(showView, "Other")), QStringList({"Uncategorised view"}));
  EXPECT_EQ(actionTexts(subMenu(showView, "Data")), QStringList({"Data Manager"}));

  // The menu's actions carry the view id as their object name, which finds them without relying on
  // the visible title.
  QAction* color = subMenu(showView, "Host tests")->findChild<QAction*>("org.vrex.test.host.views.color");
  ASSERT_NE(color, nullptr);
  color->trigger();
  // FindDock is reached through the concrete presentation class, hence the cast from the interface
  // that the workbench returns.
  auto* presentation = dynamic_cast<orvane::MainWindowPresentation*>(host->GetWorkbench()->GetPresentation());
  QDockWidget* dock = presentation->FindDock("org.vrex.test.host.views.color");
  ASSERT_NE(dock, nullptr);
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(dock->windowTitle(), "Colour view");
  // Taken after the first opening, so the same number after the second trigger proves that the
  // page did not gain another view.
  const int views = host->GetPage()->GetViews().size();

  // Opening a shown view brings it to the front instead of a second dock.
  dock->hide();
  color->trigger();
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(host->GetPage()->GetViews().size(), views);
  // Both sides are brought to a plain IWorkbenchPart pointer, because FindView and GetActivePart
  // return smart pointers of different types.
  const orvane::IWorkbenchPart* colorView = host->GetPage()->FindView("org.vrex.test.host.views.color").GetPointer();
  EXPECT_EQ(host->GetPage()->GetActivePart().GetPointer(), colorView);
}

TEST_F(WorkbenchHostTest, OpenViewAndOpenEditorOptionsOpenTheirParts)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  // These ids are opened by StartHost itself; the test makes no call of its own to show them.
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
                          // This page names no category, so it stands at the top level, unlike the
                          // editor page under its group.
                          EXPECT_EQ(dialog->FindItem("org.vrex.test.host.pages.top")->parent(), nullptr);
                          EXPECT_TRUE(dialog->GetCreatedPageIds().isEmpty()); // created on selection only

                          // Selecting the page is what creates its widgets, so the search for
                          // "value" has to come after it. The other test page names its field
                          // "value" as well; the search is unambiguous only because that page was
                          // not selected.
                          ASSERT_TRUE(dialog->SelectPage("org.vrex.test.host.pages.editor"));
                          auto* edit = dialog->findChild<QLineEdit*>("value");
                          ASSERT_NE(edit, nullptr);
                          edit->setText("42");
                          // Clicking the real button runs the dialog's own OK path, which tells
                          // the created pages to store their values and closes the dialog.
                          dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                        });
  EXPECT_TRUE(hasEvent("ok hostTestPreferencePage"));
  // The second page was never selected, so it was never created and OK had nothing to ask of it.
  EXPECT_FALSE(hasEvent("created hostTestSecondPreferencePage"));
  EXPECT_FALSE(hasEvent("ok hostTestSecondPreferencePage"));
  // Reads the file while the host is still running, so the value must have been flushed by OK and
  // not by a later shutdown.
  EXPECT_EQ(StoredPreference(options.preferencesFile, "org.vrex.test.host", "editorValue"), "42");
}

TEST_F(WorkbenchHostTest, FileDialogsStartInTheFolderUsedLastAlsoInTheNextRun)
{
  // Qt's own dialogs, which the test can drive, whatever the platform offers.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QTemporaryDir sceneFolder;
  ASSERT_TRUE(sceneFolder.isValid());
  // The temporary folder may be reached through a symbolic link. Both sides of each comparison use
  // the canonical path, so two spellings of one folder count as equal.
  const QString chosen = QFileInfo(sceneFolder.path()).canonicalFilePath();
  vrex::WorkbenchHost::Options options = TestOptions();
  // Runs open, notes the folder in which the file dialog starts and leaves the dialog with Cancel.
  // The handler writes to a local variable by reference, which works because open does not return
  // before the dialog is closed.
  const auto startFolder = [](std::function<void()> open) {
    // Stays in place when no dialog appears. It is not a canonical path, so the comparison with
    // the chosen folder then fails and the message shows why.
    QString folder = "<no dialog>";
    vrex::testing::WhenModal<QFileDialog>(
      [&folder](QFileDialog* dialog)
      {
        folder = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
        dialog->reject();
      });
    open();
    return folder;
  };
  {
    // The inner block lets go of the first host before the second one starts on the same
    // preferences file.
    auto host = StartHost(options);
    // Save scene into the chosen folder, typed as a user would.
    vrex::testing::WhenModal<QFileDialog>(
      [&chosen](QFileDialog* dialog)
      {
        // "fileNameEdit" is the object name Qt gives the name field inside its own dialog; a
        // native dialog has no such child.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(chosen);
        // accept is protected in QFileDialog, but as a slot it can be called by name through the
        // meta-object system.
        QMetaObject::invokeMethod(dialog, "accept");
      });
    host->SaveSceneDialog();
    // The folder was used in the save dialog, yet the open and load dialogs start there too: the
    // dialogs share one remembered folder.
    EXPECT_EQ(startFolder([&] { host->OpenFileDialog(); }), chosen);
    EXPECT_EQ(startFolder([&] { host->LoadSceneDialog(); }), chosen);
    // A dialog left with Cancel changes nothing.
    EXPECT_EQ(startFolder([&] { host->OpenFileDialog(); }), chosen);
    EXPECT_TRUE(host->Shutdown());
  }
  EXPECT_EQ(QFileInfo(StoredPreference(options.preferencesFile, "org.vrex.workbench", "lastFolder")).canonicalFilePath(),
            chosen);
  // The same options name the same preferences file, which is the only thing the second host gets
  // from the first.
  auto next = StartHost(options);
  EXPECT_EQ(startFolder([&] { next->OpenFileDialog(); }), chosen) << "kept in the preferences";
}

TEST_F(WorkbenchHostTest, PreferencesCancelLeavesTheFileAsItWas)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  auto host = StartHost(options);
  vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("org.vrex.test.host")->Put("topValue", "7");
  // Brings the file to a known state with "7" in it. Without the flush the value would still be in
  // memory only, and a later write of it could be mistaken for an effect of Cancel.
  vrex::CoreServices::GetPreferencesService()->Flush();
  // The whole file is kept and compared, not just topValue, so a change to any other key on Cancel
  // would show as well.
  const std::string before = crg::testing::readFile(options.preferencesFile.toStdString());

  WithPreferencesDialog(*host,
                        [](QvrexPreferencesDialog* dialog)
                        {
                          ASSERT_TRUE(dialog->SelectPage("org.vrex.test.host.pages.top"));
                          auto* edit = dialog->findChild<QLineEdit*>("value");
                          ASSERT_NE(edit, nullptr);
                          // The page loads the stored value when it is created; seeing "7" here
                          // proves that the 99 typed next really is a change.
                          EXPECT_EQ(edit->text(), "7");
                          edit->setText("99");
                          dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
                        });
  // The created page is told about Cancel, so it can drop its edits, and it must not get the OK
  // call as well.
  EXPECT_TRUE(hasEvent("cancel hostTestSecondPreferencePage"));
  EXPECT_FALSE(hasEvent("ok hostTestSecondPreferencePage"));
  EXPECT_EQ(crg::testing::readFile(options.preferencesFile.toStdString()), before);
}

// A receiver whose slot fails as a careless view's might.
class ThrowingReceiver : public QObject
{
  Q_OBJECT

public slots:
  // The exception leaves the slot uncaught and travels into whatever called it, here the event
  // loop.
  void Fail() { throw std::runtime_error("the test slot failed"); }
};

TEST_F(WorkbenchHostTest, AnExceptionLeavingASlotIsLoggedAndTheWorkbenchGoesOn)
{
  auto host = StartHost(TestOptions());
  // Set up before the slot is scheduled, so no message is missed. The spy keeps each signal's
  // arguments: the level first, then the text.
  QSignalSpy logged(host->GetLogWidget(), &QvrexLogWidget::MessageAdded);
  ThrowingReceiver receiver;
  // The zero timer lets the event loop call the slot. A direct call would throw into the test body
  // and would not touch the application's handling at all.
  QTimer::singleShot(0, &receiver, &ThrowingReceiver::Fail);
  // Other messages (a display without OpenGL says so) may come first.
  bool found = false;
  // Up to 50 turns of at most 100 ms give the message about five seconds. wait returns early on
  // each new message, and the loop ends as soon as the right one is among them.
  for (int turn = 0; turn < 50 && !found; ++turn)
  {
    // Goes through the whole list again on each turn, because several messages may arrive during
    // one wait.
    for (const QList<QVariant>& message : logged)
      found = found || (message[0].toInt() == int(vrex::platform::Diagnostics::Level::Error) &&
                        message[1].toString().contains("the test slot failed"));
    if (!found)
      logged.wait(100);
  }
  EXPECT_TRUE(found);

  // Still working: a view opens and the event loop delivers.
  host->GetPage()->ShowView("org.vrex.test.host.views.plain");
  EXPECT_TRUE(host->GetPage()->FindView("org.vrex.test.host.views.plain"));
  bool later = false;
  // A fresh timer that fires proves that the loop still delivers events after the exception.
  QTimer::singleShot(0, [&later]() { later = true; });
  QTRY_VERIFY(later);
}

TEST_F(WorkbenchHostTest, LogShowsDiagnosticsFromAnyThreadColouredByLevel)
{
  auto host = StartHost(TestOptions());
  QvrexLogWidget* log = host->GetLogWidget();
  // The start of the host may already have logged something, so the new entries are addressed
  // relative to this count: they are rows before, before + 1 and before + 2.
  const int before = log->count();
  std::thread writer(
    []()
    {
      vrex::platform::Diagnostics::Info("host test: information");
      vrex::platform::Diagnostics::Warning("host test: warning");
      vrex::platform::Diagnostics::Error("host test: error");
    });
  // After the join all three messages have been written, in a fixed order. They may still have to
  // cross to the GUI thread, so the count is awaited and not read once.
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
    // Only the end of the row is compared, which leaves room for anything the log puts in front of
    // the message.
    EXPECT_TRUE(item->text().endsWith(expected[i].text)) << item->text().toStdString();
    EXPECT_EQ(QvrexLogWidget::LevelOf(item), expected[i].level);
    // Information rows are left out of the colour check; only the other levels are held to
    // ColorOf.
    if (expected[i].level != vrex::platform::Diagnostics::Level::Info)
      EXPECT_EQ(item->foreground().color(), QvrexLogWidget::ColorOf(expected[i].level));
  }
  EXPECT_NE(QvrexLogWidget::ColorOf(vrex::platform::Diagnostics::Level::Warning),
            QvrexLogWidget::ColorOf(vrex::platform::Diagnostics::Level::Error));
}

// The system's log records reach the log window as "[<module>] <text>" at
// the mapped level, in the order they were written from the GUI thread and
// from pool threads, and the console still prints each; after the shutdown
// they reach the console only.
TEST_F(WorkbenchHostTest, LogShowsTheSystemsRecordsFromAnyThreadAndTheConsoleStillPrintsThem)
{
  using Level = vrex::platform::Diagnostics::Level;
  // Each row gives the level written, whether a pool thread writes it, and the level expected in
  // the window. The mapping is not one to one: Fatal is shown as Error, the same as Error itself.
  const struct
  {
    vrex::LogLevel level;
    bool inPool;
    const char* text;
    Level shown;
  } records[] = {{vrex::LogLevel::Info, false, "host log test: information", Level::Info},
                 {vrex::LogLevel::Warn, true, "host log test: warning from a job", Level::Warning},
                 {vrex::LogLevel::Error, false, "host log test: error", Level::Error},
                 {vrex::LogLevel::Debug, true, "host log test: debugging from a job", Level::Debug},
                 {vrex::LogLevel::Fatal, true, "host log test: fatal from a job", Level::Error},
                 {vrex::LogLevel::Warn, false, "host log test: warning", Level::Warning}};
  auto host = StartHost(TestOptions());
  QvrexLogWidget* log = host->GetLogWidget();
  // From here on the text written to std::cout is collected, and the capture lasts beyond the
  // shutdown so that the later records can be checked too.
  crg::testing::CoutCapture console;
  for (const auto& record : records)
  {
    // Holds the loop's record by reference, so a job that runs it has to be finished before the
    // loop moves on.
    auto write = [&record]() { VREX_LOG_STATEMENT(record.level) << record.text; };
    if (record.inPool)
    {
      QThreadPool::globalInstance()->start(write);
      // Waiting after each job also fixes the order of the records across threads; the comparison
      // by index further down depends on it.
      ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    }
    else
      write();
  }
  // Picks out this test's rows by their prefix, because the host may log messages of its own in
  // between. It reads the widget afresh at each call, so QTRY_COMPARE sees rows that arrive later.
  auto shown = [log]()
  {
    std::vector<QListWidgetItem*> items;
    for (int i = 0; i < log->count(); ++i)
    {
      if (log->item(i)->text().contains("[main] host log test: "))
        items.push_back(log->item(i));
    }
    return items;
  };
  QTRY_COMPARE(shown().size(), std::size(records));
  const std::vector<QListWidgetItem*> items = shown();
  for (std::size_t i = 0; i < std::size(records); ++i)
  {
    SCOPED_TRACE(records[i].text);
    // The text follows the module prefix directly and ends the row, so nothing may stand between
    // them or after the text.
    EXPECT_TRUE(items[i]->text().endsWith(QString("[main] ") + records[i].text)) << items[i]->text().toStdString();
    EXPECT_EQ(QvrexLogWidget::LevelOf(items[i]), records[i].shown);
    if (records[i].shown != Level::Info)
      EXPECT_EQ(items[i]->foreground().color(), QvrexLogWidget::ColorOf(records[i].shown));
    EXPECT_NE(console.Text().find(records[i].text), std::string::npos) << console.Text();
  }

  // Shutdown takes the log widget away, so the rows and the log pointer from above must not be
  // used after this line.
  ASSERT_TRUE(host->Shutdown());
  EXPECT_EQ(host->GetLogWidget(), nullptr);
  VREX_INFO << "host log test: after the shutdown";
  QThreadPool::globalInstance()->start([]() { VREX_WARN << "host log test: a job after the shutdown"; });
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
  // Gives a record still queued for the former log window the chance to be delivered, so a
  // connection that was left behind would show up here.
  QCoreApplication::processEvents();
  EXPECT_NE(console.Text().find("host log test: after the shutdown"), std::string::npos) << console.Text();
  EXPECT_NE(console.Text().find("host log test: a job after the shutdown"), std::string::npos) << console.Text();
}

TEST_F(WorkbenchHostTest, StatusBarShowsTextsAndTheGreyValue)
{
  auto host = StartHost(TestOptions());
  QStatusBar* bar = host->GetMainWindow()->statusBar();
  vrex::StatusBar::GetInstance()->DisplayText("hello", 0);
  EXPECT_EQ(bar->currentMessage(), "hello");
  // An error text replaces the text shown before it, although that one was displayed without a
  // time limit.
  vrex::StatusBar::GetInstance()->DisplayErrorText("broken");
  EXPECT_EQ(bar->currentMessage(), "broken");
  vrex::StatusBar::GetInstance()->DisplayGreyValueText("1024");
  EXPECT_EQ(host->GetStatusBar()->GetGreyValueText(), "1024");
  // From another thread it arrives through the event loop.
  std::thread([]() { vrex::StatusBar::GetInstance()->DisplayText("from a job", 0); }).join();
  // The thread has already been joined, but the message bar belongs to the GUI thread, so the text
  // appears only once the event loop has run.
  QTRY_COMPARE(bar->currentMessage(), QString("from a job"));
  // With a time of 50 the text goes away by itself and leaves the bar empty; the texts above were
  // given 0 and stayed until replaced.
  vrex::StatusBar::GetInstance()->DisplayText("short", 50);
  QTRY_COMPARE(bar->currentMessage(), QString());
}

// One combination of stored preference and start option, with the expected outcome. The name
// becomes part of the test's name.
struct IntroCase
{
  const char* name;
  const char* showIntroPreference; // null: not set
  bool introOption;
  bool opens;
};

// GoogleTest finds this overload by the argument's type and prints the case's name; without it the
// struct would appear as raw bytes.
void PrintTo(const IntroCase& c, std::ostream* os)
{
  *os << c.name;
}

// Joins the fixture, with its clearing of events, to the parameter interface that TEST_P needs.
class WorkbenchHostIntro : public WorkbenchHostTest, public ::testing::WithParamInterface<IntroCase>
{
};

TEST_P(WorkbenchHostIntro, OpensAsThePreferenceAndTheOptionSay)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  options.intro = GetParam().introOption;
  // The preference has to be in the file before the host starts, because the host decides about
  // the intro during its start. A null leaves the key unset, which tests the default.
  if (GetParam().showIntroPreference)
  {
    vrex::CoreServices::GetPreferencesService()->InitializeStorage(options.preferencesFile.toStdString());
    vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Put("showIntro",
                                                                             GetParam().showIntroPreference);
    // Writes the value out, so the host finds it in the file that its options name.
    vrex::CoreServices::GetPreferencesService()->Flush();
  }
  auto host = StartHost(options);
  orvane::IIntroPart::Pointer intro = host->GetWorkbench()->GetIntroManager()->GetIntro();
  EXPECT_EQ(intro.IsNotNull(), GetParam().opens);
  // In the cases that expect no intro there is no tab to examine, and the test is complete here.
  if (!intro)
    return;
  auto* presentation = dynamic_cast<orvane::MainWindowPresentation*>(host->GetWorkbench()->GetPresentation());
  QTabWidget* editors = presentation->GetEditorArea();
  // The standard display editor and the intro.
  ASSERT_EQ(editors->count(), 2);
  // The intro was opened after the display editor, so it is the last tab: index 1 of 2.
  const int introTab = editors->count() - 1;
  // The name the part gave itself while building its control.
  EXPECT_EQ(editors->tabText(introTab), "Welcome");
  // This smart pointer would keep the part alive after its tab is closed, and the wait for "intro
  // destroyed" below would then run out.
  intro = nullptr;
  // Closing the tab destroys the part.
  emit editors->tabCloseRequested(introTab);
  QTRY_VERIFY(hasEvent("intro destroyed"));
  EXPECT_TRUE(host->GetWorkbench()->GetIntroManager()->GetIntro().IsNull());
}

// Without a stored value the intro opens, so the default is yes. The last row shows the priority:
// the option turned off wins over a preference of "true".
const IntroCase introCases[] = {
  {"ByDefault", nullptr, true, true},
  {"PreferenceTrue", "true", true, true},
  {"PreferenceFalse", "false", true, false},
  {"NoIntroOption", "true", false, false},
};

// The generator replaces the numeric suffix with the case's name. GoogleTest requires such names
// to be unique and to consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WorkbenchHostIntro, ::testing::ValuesIn(introCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Emits a job's result from a pool thread, blocking until the receivers ran.
class JobResultEmitter : public QObject
{
  Q_OBJECT

signals:
  void Result();
};

// A receiver that does not belong to the workbench and outlives its shutdown. It shows whether the
// GUI thread still delivers results while the workbench is closing.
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
  // The counter is static, so it outlives the view and can still be read after the view is gone;
  // it also has to be reset by hand.
  hostTestColorView::resultsReceived = 0;

  JobResultEmitter emitter;
  ResultCounter survivor;
  // A blocking queued emit makes the job's thread wait until the slot has run in the GUI thread.
  // It must come from another thread than the receiver's, otherwise Qt deadlocks; the pool job
  // below ensures this.
  QObject::connect(&emitter, &JobResultEmitter::Result, view, &hostTestColorView::OnJobResult,
                   Qt::BlockingQueuedConnection);
  QObject::connect(&emitter, &JobResultEmitter::Result, &survivor, &ResultCounter::OnResult,
                   Qt::BlockingQueuedConnection);
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  // The job refers to local variables of the test, so it has to be over before the test returns;
  // the check of finished after the shutdown confirms that it is.
  QThreadPool::globalInstance()->start(
    [&emitter, &started, &finished]()
    {
      started = true;
      // Holds the result back long enough for the shutdown to begin and the view to be closed
      // before the signal is emitted.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      emit emitter.Result();
      finished = true;
    });
  // Without this wait the shutdown could begin while the job is still queued, and the test would
  // not cover a running job.
  QTRY_VERIFY(started);

  // The view closes before the result arrives; the GUI thread keeps
  // serving the blocking-queued result of the survivor meanwhile.
  EXPECT_TRUE(host->Shutdown());
  // Already true when Shutdown returns, so Shutdown waited for the job. If it had waited without
  // processing events, the job would have stayed blocked on the survivor's slot and neither side
  // could have gone on.
  EXPECT_TRUE(finished);
  EXPECT_EQ(survivor.count, 1);
  // Qt drops the connections of a destroyed receiver, so the late result no longer reaches the
  // closed view.
  EXPECT_EQ(hostTestColorView::resultsReceived, 0);
  // A second call finds nothing left to close and says so with false.
  EXPECT_FALSE(host->Shutdown());
}

TEST_F(WorkbenchHostTest, ShutdownClosesTheIntroFirstAndFlushesThePreferences)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  options.intro = true;
  options.openViews = QStringList({"org.vrex.test.host.views.plain"});
  auto host = StartHost(options);
  ASSERT_TRUE(host->GetWorkbench()->GetIntroManager()->GetIntro());
  // Put changes the value in memory only and the test does not flush it, so finding it in the file
  // afterwards proves that Shutdown did.
  vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("org.vrex.test.host")->Put("atExit", "yes");
  // Keeps the workbench alive past the shutdown, so its closing state can still be asked.
  orvane::Workbench::Pointer workbench = host->GetWorkbench();
  EXPECT_TRUE(host->Shutdown());
  EXPECT_TRUE(workbench->IsClosing());
  EXPECT_TRUE(hasEvent("intro destroyed"));
  EXPECT_EQ(StoredPreference(options.preferencesFile, "org.vrex.test.host", "atExit"), "yes");
}

// File > Quit and the main window's close button end the event loop, also
// while views float in windows of their own; the Shutdown after it writes
// the preferences.
TEST_F(WorkbenchHostTest, QuitEndsTheEventLoopInEveryLayoutAndShutdownWritesThePreferences)
{
  const QString plainView = "org.vrex.test.host.views.plain";
  // Each row is one way to leave the event loop. The floating docks matter because Qt treats them
  // as windows of their own, which can be open while the main window closes.
  const struct
  {
    const char* name;
    const char* floating; // the dock that floats, or null
    bool closeButton;     // the main window's close button instead of File > Quit
  } layouts[] = {{"docked", nullptr, false},
                 {"a floating view", "org.vrex.test.host.views.plain", false},
                 {"a floating log", "org.vrex.workbench.log.dock", false},
                 {"the close button, a view floating", "org.vrex.test.host.views.plain", true}};
  for (const auto& layout : layouts)
  {
    SCOPED_TRACE(layout.name);
    vrex::WorkbenchHost::Options options = TestOptions();
    options.openViews = QStringList({plainView});
    // Every layout starts without stored state, so neither the dock positions nor the open views
    // of the previous round can influence it.
    QFile::remove(options.preferencesFile);
    auto host = StartHost(options);
    QMainWindow* window = host->GetMainWindow();
    if (layout.floating)
    {
      // The docks carry an id as their object name, the view's id for views and a fixed one for
      // the log, so one search serves both.
      auto* dock = window->findChild<QDockWidget*>(layout.floating);
      ASSERT_NE(dock, nullptr);
      dock->setFloating(true);
      dock->show();
    }
    QAction* quit = host->GetMenu("file")->findChild<QAction*>("quit");
    ASSERT_NE(quit, nullptr);
    // Scheduled ahead of exec, so that the request runs inside the loop. Asking the application to
    // quit before the loop runs would have no effect.
    if (layout.closeButton)
      QTimer::singleShot(0, window, &QWidget::close);
    else
      QTimer::singleShot(0, quit, &QAction::trigger);
    // A loop that does not end is ended after 20 s with another code.
    QTimer guard;
    guard.setSingleShot(true);
    // The exit code 99 tells a loop stopped by the guard from one that ended as intended with 0,
    // so a hang is reported as a failure and does not block the run.
    QObject::connect(&guard, &QTimer::timeout, []() { QCoreApplication::exit(99); });
    guard.start(20000);
    EXPECT_EQ(QApplication::exec(), 0);
    // Stops the timer so that it cannot fire during the event processing of the shutdown.
    guard.stop();
    ASSERT_TRUE(host->Shutdown());
    // Shutdown comes after the loop has ended and still has to find the view open; had the quit
    // closed it first, the list in the file would lack its id.
    EXPECT_EQ(StoredWorkbenchState(options.preferencesFile, "openViews"), plainView);
  }
}

// The log dock, closed, comes back from Window > Show View > Log, from
// Window > Reset perspective and at the next start; Window > Welcome page
// opens the page again after it was closed.
TEST_F(WorkbenchHostTest, TheLogAndTheWelcomePageComeBackFromTheWindowMenu)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  // An earlier test's stored layout could otherwise decide which docks are visible at the start.
  QFile::remove(options.preferencesFile);
  auto host = StartHost(options);
  auto* log = host->GetMainWindow()->findChild<QDockWidget*>("org.vrex.workbench.log.dock");
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->isVisible());
  QAction* showLog = host->GetMenu("showView")->findChild<QAction*>("showLog");
  ASSERT_NE(showLog, nullptr);
  EXPECT_EQ(showLog->text(), "Log");
  log->close();
  // The steps below only mean something if the dock is really hidden first, hence an assertion and
  // not an expectation.
  ASSERT_FALSE(log->isVisible());
  showLog->trigger();
  EXPECT_TRUE(log->isVisible());
  log->close();
  host->GetMenu("window")->findChild<QAction*>("resetPerspective")->trigger();
  EXPECT_TRUE(log->isVisible());

  // The test plug-in's intro is the product's: the item opens it, again after it was closed.
  QAction* welcome = host->GetMenu("window")->findChild<QAction*>("welcomePage");
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->text(), "&Welcome page");
  EXPECT_TRUE(welcome->isEnabled());
  ASSERT_FALSE(host->GetWorkbench()->GetIntroManager()->GetIntro());
  // The first round opens the page from a state without an intro, the second after CloseIntro, so
  // an action that works only once would fail in round 1.
  for (int opening = 0; opening < 2; ++opening)
  {
    welcome->trigger();
    const orvane::IIntroPart::Pointer intro = host->GetWorkbench()->GetIntroManager()->GetIntro();
    ASSERT_TRUE(intro) << opening;
    // The intro's pointer is cast across to IWorkbenchPart, because two interfaces of one object
    // can have different addresses; compared like this, equal pointers mean the same part.
    EXPECT_EQ(host->GetPage()->GetActivePart().GetPointer(), dynamic_cast<orvane::IWorkbenchPart*>(intro.GetPointer()));
    ASSERT_TRUE(host->GetWorkbench()->GetIntroManager()->CloseIntro(intro));
    EXPECT_FALSE(host->GetWorkbench()->GetIntroManager()->GetIntro());
  }

  // Closed when the workbench closed: shown at the next start.
  log->close();
  ASSERT_TRUE(host->Shutdown());
  // The new host is built before the assignment drops the old one, which is possible here because
  // the old one has already been shut down.
  host = StartHost(options);
  // The dock has to be looked up again: the old pointer refers to a dock in the first host's
  // window.
  log = host->GetMainWindow()->findChild<QDockWidget*>("org.vrex.workbench.log.dock");
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->isVisible());
}

TEST_F(WorkbenchHostTest, PluginManualsOpenInABrowser)
{
  auto host = StartHost(TestOptions());
  QMenu* manuals = host->GetMenu("manuals");
  ASSERT_NE(manuals, nullptr);
  // Each manual's action carries the plug-in's id as its object name, while its text is the
  // plug-in's readable name.
  QAction* manual = manuals->findChild<QAction*>("org.vrex.test.host");
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(manual->text(), "Host test plug-in");
  manual->trigger();
  // The browser is searched for below the main window only after the trigger, since opening the
  // manual is what should bring it up.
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
  // Starting state: the perspective's own view and the one added through the options are both
  // shown.
  EXPECT_TRUE(dataManager->isVisible() && plain->isVisible());

  QMenu* perspectives = host->GetMenu("perspective");
  ASSERT_NE(perspectives, nullptr);
  EXPECT_EQ(actionTexts(perspectives), QStringList({"Editor", "Default", "Plain"}));
  // The editor perspective shows neither dock. They are hidden and not closed, which is why the
  // same two pointers can be used again after the switch back.
  perspectives->findChild<QAction*>("org.vrex.vrexworkbench.perspectives.editor")->trigger();
  EXPECT_FALSE(dataManager->isVisible());
  EXPECT_FALSE(plain->isVisible());
  perspectives->findChild<QAction*>("org.vrex.vrexworkbench.perspectives.default")->trigger();
  EXPECT_TRUE(dataManager->isVisible());
  // Switching back restores the view that was opened in addition, so a perspective remembers more
  // than its own views.
  EXPECT_TRUE(plain->isVisible());

  // Reset: the perspective's own views, the data manager.
  dataManager->hide();
  host->GetMenu("window")->findChild<QAction*>("resetPerspective")->trigger();
  EXPECT_TRUE(dataManager->isVisible());
  // This is where reset differs from switching: the extra view does not belong to the perspective
  // and goes away.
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
  // Moves the dock away from the default left area, so that finding it at the bottom later cannot
  // be a coincidence.
  window->addDockWidget(Qt::BottomDockWidgetArea, dock);

  // The dock's close button closes the view.
  dock->close();
  // The view is taken from the page through the event loop, so its absence has to be awaited.
  QTRY_VERIFY(!host->GetPage()->FindView("org.vrex.test.host.views.plain"));
  ASSERT_EQ(presentation->FindDock("org.vrex.test.host.views.plain"), nullptr);
  plain->trigger();
  // The reopened view gets a new dock, because the old one was gone by the check above; its place
  // therefore comes from what was remembered and not from the widget.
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
  // Leaves a perspective of the test plug-in active at shutdown, so the stored state names two
  // things that the next run cannot provide.
  ASSERT_TRUE(host->GetWorkbench()->ShowPerspective("org.vrex.test.host.perspectives.plain",
                                                    host->GetWorkbench()->GetActiveWorkbenchWindow()));
  ASSERT_TRUE(host->Shutdown());
  // The first host is released completely before its plug-in folders are taken out of the options
  // and a new host starts.
  host.reset();

  // Its perspective and its view were left open; the default perspective
  // and no view but the data manager, with nothing to report.
  options.pluginPaths.clear();
  host = StartHost(options);
  EXPECT_EQ(host->GetPage()->GetPerspective()->GetId(), "org.vrex.vrexworkbench.perspectives.default");
  ASSERT_EQ(host->GetPage()->GetViews().size(), 1);
  EXPECT_EQ(host->GetPage()->GetViews().front()->GetSite()->GetId(), "org.vrex.views.datamanager");
  // What no longer exists is dropped silently: a plug-in that was removed is an ordinary situation
  // and not a problem to list.
  EXPECT_TRUE(host->GetWorkbench()->GetProblems().isEmpty()) << host->GetWorkbench()->GetProblems().join('\n').toStdString();
}

// Run as a child by ThePerspectiveAndLayoutLeftInOneRunAreRestoredInTheNext,
// on the preferences file named by $HOST_TEST_SHARED_PREFERENCES; the role
// says which run it is.
TEST(WorkbenchHostProcess, Role)
{
  const char* file = std::getenv("HOST_TEST_SHARED_PREFERENCES");
  const char* role = std::getenv("HOST_TEST_ROLE");
  // In a normal run of the whole program both variables are unset and the test steps aside; the
  // parent test sets them for its children.
  if (file == nullptr || role == nullptr)
    GTEST_SKIP() << "only run as a child";
  vrex::WorkbenchHost::Options options = TestOptions();
  // Replaces the file from TestOptions, so that both child processes work on the same one.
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
  // Lets the pending layout and resize events run; before that the docks' areas and widths are not
  // yet final.
  QApplication::processEvents();
  if (std::string(role) == "first")
  {
    EXPECT_EQ(host->GetPage()->GetPerspective()->GetId(), "org.vrex.vrexworkbench.perspectives.default");
    // No stored layout: the data manager on the left, wide enough for names.
    EXPECT_EQ(window->dockWidgetArea(dataManager), Qt::LeftDockWidgetArea);
    // The width may lie between 260 and 300, since the style's margins and separators take a few
    // pixels.
    EXPECT_NEAR(dataManager->width(), 280, 20);
    // The user moves it to the right and widens it, opens two views, puts
    // one at the top and closes it, the other at the bottom, and ends in
    // the editor perspective.
    window->addDockWidget(Qt::RightDockWidgetArea, dataManager);
    // (The window starts within the screen: 800 pixels wide on the offscreen
    // platform.)
    window->resizeDocks({dataManager}, {380}, Qt::Horizontal);
    ASSERT_TRUE(host->ShowView(plainView));
    ASSERT_TRUE(host->ShowView(secondView));
    window->addDockWidget(Qt::TopDockWidgetArea, presentation->FindDock(plainView));
    window->addDockWidget(Qt::BottomDockWidgetArea, presentation->FindDock(secondView));
    QApplication::processEvents();
    presentation->FindDock(plainView)->close();
    // Waits until the view has really left the page, so it is not stored as open; the second run
    // expects it closed.
    QTRY_VERIFY(!host->GetPage()->FindView(plainView));
    // The arrangement must have taken effect before it is left. Otherwise the second run would
    // fail for a reason that lies in the first.
    ASSERT_EQ(window->dockWidgetArea(dataManager), Qt::RightDockWidgetArea);
    ASSERT_NEAR(dataManager->width(), 380, 20);
    // Switching away while the default perspective is arranged like this makes the host keep that
    // layout for a perspective that is no longer active at shutdown.
    perspectives->findChild<QAction*>("org.vrex.vrexworkbench.perspectives.editor")->trigger();
    EXPECT_FALSE(dataManager->isVisible());
  }
  else
  {
    // It starts where the user left it: the editor perspective, with the
    // view that was open (hidden there).
    EXPECT_EQ(host->GetPage()->GetPerspective()->GetId(), "org.vrex.vrexworkbench.perspectives.editor");
    EXPECT_FALSE(dataManager->isVisible());
    // The view exists in the page while its dock is hidden, so being open and being visible are
    // restored separately.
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
    // The widened 380 and not the initial 280: the tolerance of 20 keeps the two apart.
    EXPECT_NEAR(dataManager->width(), 380, 20);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(window->dockWidgetArea(second), Qt::BottomDockWidgetArea);
    ASSERT_TRUE(host->ShowView(plainView));
    QDockWidget* plain = presentation->FindDock(plainView);
    ASSERT_NE(plain, nullptr);
    // The view was closed before the first run ended, yet its place at the top was kept and
    // applies as soon as it is opened.
    EXPECT_EQ(window->dockWidgetArea(plain), Qt::TopDockWidgetArea);
    EXPECT_TRUE(plain->isVisible());
  }
  // In the first run this writes the state that the second run reads, so the order of the roles in
  // the parent matters.
  EXPECT_TRUE(host->Shutdown());
}

// Uses real processes for the two runs, so nothing held in memory can carry over and the
// preferences file is the only link between them.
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
    // Joins the error stream to the output, so that a failing child's messages appear in full in
    // the parent's report.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again, limited to the one test that reads the role.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WorkbenchHostProcess.Role"});
    ASSERT_TRUE(child.waitForFinished(120000)) << role;
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << role << "\n" << output.toStdString();
    // The exit code alone is not enough, because a skipped test also ends with 0. A skip would
    // report 0 passed tests, so this line proves that the role really ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << role << "\n" << output.toStdString();
    // Both are in the file after the first run.
    for (const char* key : {"perspective.org.vrex.vrexworkbench.perspectives.default", "activePerspective", "openViews"})
      EXPECT_NE(StoredPreference(file, "org.orvane.ui.workbench", key).left(1), "<") << role << " " << key;
  }
}
} // namespace

#include "vrexWorkbenchHostTest.moc"

namespace
{
// --select: the rows of every node of exactly the given names, in one
// selection that the data manager posts once; unknown names come back.
TEST_F(WorkbenchHostTest, SelectNodesSelectsTheNamedRowsInOneSelection)
{
  auto host = StartHost(TestOptions());
  vrex::DataStorage::Pointer storage = host->GetDataStorage();
  // Two nodes share the name "a", and "ab" merely begins with it. Together they test that all
  // nodes of a name are taken, and none by a partial match.
  for (const char* name : {"a", "b", "a", "ab"})
  {
    auto node = vrex::DataNode::New();
    node->SetName(name);
    storage->Add(node);
  }
  QvrexDataManagerView* manager = host->GetDataManager();
  ASSERT_NE(manager, nullptr);
  // Counts the announcements of a selection. Selecting the three rows one after the other would
  // post several and fail the check for exactly one.
  QSignalSpy posted(manager, &QvrexDataManagerView::SelectedNodesChanged);
  EXPECT_EQ(host->SelectNodes({"b", "no-such-node", "a"}), QStringList("no-such-node"));
  EXPECT_EQ(posted.count(), 1);
  QStringList names;
  for (const auto& node : manager->GetSelectedNodes())
    names.append(QString::fromStdString(node->GetName()));
  // The nodes come back in the order in which they were added and not in the order of the request,
  // which named "b" first; "ab" is missing as it should be.
  EXPECT_EQ(names, QStringList({"a", "b", "a"}));
  EXPECT_EQ(host->SelectNodes({"missing"}), QStringList("missing"));
}

// Returns the first entry with this object name. ASSERT macros cannot be used in a function that
// returns a value, so a missing widget is recorded as a failure and an empty object is returned,
// whose fields read as defaults.
QJsonObject entryNamed(const QJsonArray& widgets, const QString& objectName)
{
  for (const QJsonValue& widget : widgets)
  {
    if (widget.toObject().value("objectName").toString() == objectName)
      return widget.toObject();
  }
  ADD_FAILURE() << "no widget " << objectName.toStdString();
  return QJsonObject();
}

// Turns one dumped row into plain texts, so that rows can be compared with a QStringList and are
// readable in a failure message.
QStringList cellsOf(const QJsonObject& row)
{
  QStringList cells;
  for (const QJsonValue& cell : row.value("cells").toArray())
    cells.append(cell.toString());
  return cells;
}

// The widget dump, read with Qt's own JSON parser: content of each kind of
// widget, item views as shown (hidden rows and collapsed children left
// out), escaped texts, parts and docks, and rectangles inside the picture.
TEST_F(WorkbenchHostTest, TheWidgetDumpDescribesTheShownWidgets)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  auto options = TestOptions();
  // With this path set, the screenshot request further down also writes the widget description.
  options.widgetDumpFile = directory + "/widgets.json";
  auto host = StartHost(options);
  OpenAndWait(*host, {HeadImage});
  // Selects the loaded node, so the dump of the data manager has a selected row to report.
  host->SelectNodes({"ch2"});

  auto* dock = new QDockWidget("Kinds \"of\" widgets", host->GetMainWindow());
  dock->setObjectName("kinds");
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  // Quote, backslash and tab all have to be escaped in JSON, so they test the writer; the dock's
  // title does the same with its quotes.
  auto* edit = new QLineEdit("quote \" backslash \\ tab\t", content);
  edit->setObjectName("edit");
  auto* spin = new QSpinBox(content);
  spin->setObjectName("spin");
  spin->setValue(42);
  auto* combo = new QComboBox(content);
  combo->setObjectName("combo");
  combo->addItems({"first", "second"});
  combo->setCurrentIndex(1);
  auto* toggle = new QPushButton("Toggle", content);
  toggle->setObjectName("toggle");
  toggle->setCheckable(true);
  toggle->setChecked(true);
  auto* group = new QGroupBox("Group", content);
  group->setObjectName("group");
  group->setCheckable(true);
  group->setChecked(false);
  auto* progress = new QProgressBar(content);
  progress->setObjectName("progress");
  progress->setValue(70);
  auto* hidden = new QLabel("hidden", content);
  hidden->setObjectName("hiddenLabel");
  // A widget hidden explicitly stays hidden when its dock is shown, so it must be absent from the
  // dump.
  hidden->hide();
  auto* table = new QTableWidget(3, 2, content);
  table->setObjectName("table");
  table->setHorizontalHeaderLabels({"Name", "Value"});
  for (int row = 0; row < 3; ++row)
  {
    table->setItem(row, 0, new QTableWidgetItem(QString("row %1").arg(row)));
    table->setItem(row, 1, new QTableWidgetItem(QString::number(row * 10)));
  }
  // Hiding the middle row separates the table's own row numbers from the positions among the shown
  // rows: row 2 becomes position 1.
  table->setRowHidden(1, true);
  table->setCurrentCell(2, 0);
  auto* tree = new QTreeWidget(content);
  tree->setObjectName("tree");
  tree->setHeaderLabels({"Item"});
  auto* open = new QTreeWidgetItem(tree, {"open"});
  // Two parents with one child each: the expanded one contributes its child to the dump, the
  // collapsed one only itself.
  new QTreeWidgetItem(open, {"child"});
  auto* closed = new QTreeWidgetItem(tree, {"closed"});
  new QTreeWidgetItem(closed, {"unseen"});
  open->setExpanded(true);
  for (QWidget* widget : std::initializer_list<QWidget*>{edit, spin, combo, toggle, group, progress, hidden, table, tree})
    layout->addWidget(widget);
  dock->setWidget(content);
  host->GetMainWindow()->addDockWidget(Qt::RightDockWidgetArea, dock);
  dock->show();

  const QString png = directory + "/widgets.png";
  bool finished = false;
  bool written = false;
  host->ScreenshotWhenRendered(png, 20000, [&](bool ok) { finished = true; written = ok; });
  // The waiting time here is longer than the 20 seconds given to the host, so a timeout inside the
  // host is still reported through the callback.
  QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
  ASSERT_TRUE(written);

  QFile file(options.widgetDumpFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QJsonParseError error;
  const QJsonObject dump = QJsonDocument::fromJson(file.readAll(), &error).object();
  // Parsed with Qt's reader, so a wrongly escaped text shows up as a parse error with its reason.
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  const QImage image(png);
  EXPECT_EQ(dump.value("screenshot").toString(), png);
  EXPECT_EQ(dump.value("size").toArray(), QJsonArray({image.width(), image.height()}));
  const QJsonArray widgets = dump.value("widgets").toArray();
  for (const QJsonValue& value : widgets)
  {
    // The rectangle is x, y, width and height in the picture's own coordinates; one that reaches
    // over the edge would describe something the picture does not show.
    const QJsonArray g = value.toObject().value("geometry").toArray();
    EXPECT_TRUE(QRect(0, 0, image.width(), image.height())
                  .contains(QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt())))
      << value.toObject().value("path").toString().toStdString();
    EXPECT_NE(value.toObject().value("objectName").toString(), "hiddenLabel");
  }

  const QJsonObject kinds = entryNamed(widgets, "kinds");
  EXPECT_EQ(kinds.value("class").toString(), "QDockWidget");
  EXPECT_EQ(kinds.value("text").toString(), "Kinds \"of\" widgets");
  EXPECT_EQ(kinds.value("dock").toString(), "kinds");
  // This dock was added by the test and belongs to no view or editor, so it has a dock name but no
  // part.
  EXPECT_EQ(kinds.value("part").toString(), "");
  EXPECT_EQ(kinds.value("path").toString(), "org.vrex.workbench.mainwindow/kinds");
  const QJsonObject editEntry = entryNamed(widgets, "edit");
  EXPECT_EQ(editEntry.value("text").toString(), "quote \" backslash \\ tab\t");
  // The content widget has no object name, so its class name "QWidget" stands in the path in its
  // place.
  EXPECT_EQ(editEntry.value("path").toString(), "org.vrex.workbench.mainwindow/kinds/QWidget/edit");
  EXPECT_TRUE(editEntry.value("enabled").toBool());
  EXPECT_EQ(entryNamed(widgets, "spin").value("value").toInt(), 42);
  EXPECT_EQ(entryNamed(widgets, "combo").value("currentText").toString(), "second");
  EXPECT_EQ(entryNamed(widgets, "combo").value("currentIndex").toInt(), 1);
  EXPECT_EQ(entryNamed(widgets, "toggle").value("text").toString(), "Toggle");
  EXPECT_TRUE(entryNamed(widgets, "toggle").value("checked").toBool());
  EXPECT_EQ(entryNamed(widgets, "group").value("text").toString(), "Group");
  // The default of true matters: if "checked" were missing, the value would read as true and the
  // check would fail, where a plain toBool would let it pass.
  EXPECT_FALSE(entryNamed(widgets, "group").value("checked").toBool(true));
  EXPECT_EQ(entryNamed(widgets, "progress").value("value").toInt(), 70);

  const QJsonObject tableEntry = entryNamed(widgets, "table");
  EXPECT_EQ(tableEntry.value("headers").toArray(), QJsonArray({"Name", "Value"}));
  const QJsonArray tableRows = tableEntry.value("rows").toArray();
  // Three rows less the hidden one. The cells below confirm that row 1 is the one left out.
  ASSERT_EQ(tableRows.size(), 2);
  EXPECT_EQ(cellsOf(tableRows[0].toObject()), QStringList({"row 0", "0"}));
  EXPECT_EQ(cellsOf(tableRows[1].toObject()), QStringList({"row 2", "20"}));
  EXPECT_EQ(tableRows[1].toObject().value("depth").toInt(), 0);
  // Counted among the shown rows: the table's current row 2 is the second one listed, so its index
  // is 1. selectedRows uses the same counting.
  EXPECT_EQ(tableEntry.value("currentRow").toInt(), 1);
  EXPECT_EQ(tableEntry.value("selectedRows").toArray(), QJsonArray({1}));

  const QJsonArray treeRows = entryNamed(widgets, "tree").value("rows").toArray();
  // "open", its "child" and "closed" make three; "unseen" lies under a collapsed item and is not
  // listed.
  ASSERT_EQ(treeRows.size(), 3);
  EXPECT_EQ(cellsOf(treeRows[0].toObject()), QStringList("open"));
  EXPECT_EQ(cellsOf(treeRows[1].toObject()), QStringList("child"));
  EXPECT_EQ(treeRows[1].toObject().value("depth").toInt(), 1);
  EXPECT_EQ(cellsOf(treeRows[2].toObject()), QStringList("closed"));
  // Nothing was made current in this tree, and -1 says so, since 0 would mean the first row.
  EXPECT_EQ(entryNamed(widgets, "tree").value("currentRow").toInt(), -1);

  // The data manager: its tree in its view's dock, the selected node's row.
  const QJsonObject dataManager = entryNamed(widgets, "org.vrex.views.datamanager.tree");
  EXPECT_EQ(dataManager.value("part").toString(), "org.vrex.views.datamanager");
  EXPECT_EQ(dataManager.value("dock").toString(), "org.vrex.views.datamanager");
  const QJsonArray managerRows = dataManager.value("rows").toArray();
  ASSERT_EQ(managerRows.size(), 1);
  EXPECT_EQ(cellsOf(managerRows[0].toObject()), QStringList("ch2"));
  // The one row shown is the node selected through SelectNodes, at index 0.
  EXPECT_EQ(dataManager.value("selectedRows").toArray(), QJsonArray({ QJsonValue(0) }));
  EXPECT_EQ(entryNamed(widgets, "org.vrex.views.datamanager").value("part").toString(), "org.vrex.views.datamanager");
  // The standard display's page is its editor's entry.
  EXPECT_EQ(entryNamed(widgets, "org.vrex.editors.stdmultiwidget.container").value("part").toString(),
            "org.vrex.editors.stdmultiwidget");
}

// A dump that cannot be written fails the screenshot; the PNG is written.
TEST_F(WorkbenchHostTest, AWidgetDumpThatCannotBeWrittenFailsTheScreenshot)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  auto options = TestOptions();
  // The folder does not exist, so opening the file for writing has to fail.
  options.widgetDumpFile = "/no/such/folder/widgets.json";
  auto host = StartHost(options);
  bool finished = false;
  // Starts as true, the opposite of the expected result, so the check below can pass only if the
  // callback really reported a failure.
  bool written = true;
  host->ScreenshotWhenRendered(directory + "/undumped.png", 20000, [&](bool ok) { finished = true; written = ok; });
  QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
  EXPECT_FALSE(written);
  EXPECT_TRUE(QFile::exists(directory + "/undumped.png"));
}

// A shown widget that says it is drawing (its property "vrexBusy") holds the
// screenshot back until it has drawn; a hidden one does not.
TEST_F(WorkbenchHostTest, TheScreenshotWaitsForShownWidgetsThatAreDrawing)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  auto options = TestOptions();
  options.widgetDumpFile = directory + "/drawing.json";
  auto host = StartHost(options);

  auto* dock = new QDockWidget("Drawing", host->GetMainWindow());
  dock->setObjectName("drawing");
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* drawing = new QLabel("not drawn yet", content);
  drawing->setObjectName("drawingLabel");
  drawing->setProperty("vrexBusy", true);
  auto* hidden = new QLabel("hidden", content);
  // This widget stays busy to the end of the test. That the screenshot is finished all the same
  // proves that hidden widgets are not waited for.
  hidden->setProperty("vrexBusy", true);
  hidden->hide();
  layout->addWidget(drawing);
  layout->addWidget(hidden);
  dock->setWidget(content);
  host->GetMainWindow()->addDockWidget(Qt::RightDockWidgetArea, dock);
  dock->show();

  bool finished = false;
  bool written = false;
  // The limit of 60 seconds lies far beyond the pause that follows, so a callback during the pause
  // could not be explained by a timeout.
  host->ScreenshotWhenRendered(directory + "/drawing.png", 60000, [&](bool ok) { finished = true; written = ok; });
  // Well beyond the idle checks of a workbench with nothing else to wait for.
  QTest::qWait(1500);
  // Nothing but the visible label is left to hold the screenshot back at this point.
  EXPECT_FALSE(finished);
  drawing->setText("drawn");
  // Cleared only after the new text is set. The property releases the screenshot, so what it
  // should show has to be in place before.
  drawing->setProperty("vrexBusy", false);
  QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
  ASSERT_TRUE(written);

  QFile file(options.widgetDumpFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonArray widgets = QJsonDocument::fromJson(file.readAll()).object().value("widgets").toArray();
  // The dump has the later text, so the widgets were described after the wait and not when the
  // screenshot was requested.
  EXPECT_EQ(entryNamed(widgets, "drawingLabel").value("text").toString(), "drawn");
}
} // namespace
