/*
 * Drives the algorithm browser inside a workbench harness and checks what users and other views
 * get from it: listed rows, error texts, log records, published selections and the search filter.
 * The fixture installs both plugin libraries and shuts out the environment's own search path; the
 * tests then set preferences, open the view and compare its widgets with what a log backend and
 * the harness's status bar recorded. Widgets are looked up by object name among the top-level
 * windows, so the row and cell helpers work only once the view is open. Preference changes reach
 * the view through the event loop, so the tests process events before they check the result.
 */
#include "CoregisBrowserConstants.h"
#include <vrexViewTestSupport.h>
#include "org_vrex_gui_qt_coregis_algorithm_browser_Activator.h"
#include "vrexCRGAlgorithmInfoSelection.h"

#include <ctkPathListWidget.h>
#include <ctkPluginFramework.h>
#include <orvaneExtensionType.h>
#include <orvaneIQtPreferencePage.h>
#include <orvaneISelectionService.h>
#include <orvaneIWorkbenchPartSite.h>
#include <vrexIPreferences.h>
#include <vrexLogBackendBase.h>
#include <vrexLogBackendRegistry.h>
#include <vrexRecordingStatusBarImplementation.h>
#include <vrexWorkbenchHarness.h>

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QHeaderView>
#include <QTreeView>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

namespace
{
const QString BrowserLibrary = BROWSER_LIBRARY;
const QString CoreHelperLibrary = CORE_HELPER_LIBRARY;
const QString LibraryDir = CRG_LIBRARY_DIR;
const QString BrowserName = "org.vrex.gui.qt.coregis.algorithm.browser";
const QString CoreHelperName = "org.vrex.coregis.core.helper";
const QString ViewId = "org.vrex.views.coregis.algorithm.browser";
// Tests append the full detail for a folder that does not exist, and check just this prefix and
// the file path for a file that cannot be loaded.
const std::string ErrorPrefix = "Error when try to inspect deployed registration algorithm. Details: ";
const std::string NoFolderText =
  "No search folder selected for Coregis algorithm browser! Please set search paths in the Coregis preference page.";
// The Debug record goes on with the UID, then ". Path: " and the library file. InspectedLibraries
// and the listing test cut the text at these two marks, so a changed wording breaks both.
const std::string ValidPrefix = "Successfully inspected deployed registration algorithm. UID: ";
using Constants = CoregisBrowserConstants;
using Texts = std::vector<std::string>;

// The nine algorithm libraries of the system.
const std::set<QString> AlgorithmLibraries = {
  "crgx-0-14_VREX_MultiModal_rigid_headNeck",          "crgx-0-14_VREX_MultiModal_rigid_slabbedHead",
  "crgx-0-14_VREX_MultiModal_rigid_default",           "crgx-0-14_VREX_MultiModal_translation_default",
  "crgx-0-14_VREX_MultiModal_affine_default",          "crgx-0-14_VREX_FastSymmetricForcesDemons_MultiRes_default",
  "crgx-0-14_VREX_LevelSetMotion_MultiRes_default",    "crgx-0-14_VREX_Rigid_closedform_points_default",
  "crgx-0-14_VREX_Rigid_ICP_default",
};

// The records the browser's module writes to the log.
class RecordingLog : public vrex::LogBackendBase
{
public:
  // The constructor registers the object and the destructor removes it, so the registry holds the
  // raw pointer exactly as long as the recorder lives.
  RecordingLog() { vrex::RegisterBackend(this); }
  ~RecordingLog() override { vrex::UnregisterBackend(this); }
  void ProcessMessage(const vrex::LogMessage& message) override
  {
    // Records of other modules are dropped; otherwise output of the framework or the algorithms
    // would upset the exact comparisons in the tests.
    if (message.moduleName == "org_vrex_gui_qt_coregis_algorithm_browser")
      m_Records.push_back(message);
  }
  OutputType GetOutputType() const override { return static_cast<OutputType>(77); }

  // Keeps the order of arrival and gives an empty vector if the level has no record, so a test can
  // compare the result with a whole expected list.
  Texts Of(vrex::LogLevel level) const
  {
    ::Texts texts;
    for (const auto& record : m_Records)
      if (record.level == level)
        texts.push_back(record.message);
    return texts;
  }
  void Clear() { m_Records.clear(); }

private:
  std::vector<vrex::LogMessage> m_Records;
};

// What the workbench's selection service delivered.
class SelectionRecorder : public orvane::ISelectionListener
{
public:
  // Holds smart pointers, so an earlier selection stays alive and can be compared with one
  // delivered after a rescan.
  struct Delivery
  {
    orvane::IWorkbenchPart::Pointer part;
    orvane::ISelection::ConstPointer selection;
  };
  void SelectionChanged(const orvane::IWorkbenchPart::Pointer& part,
                        const orvane::ISelection::ConstPointer& selection) override
  {
    deliveries.push_back({ part, selection });
  }
  std::vector<Delivery> deliveries;
};

// Goes through the top-level widgets and returns the first descendant that has both the type T and
// the object name; a top-level widget itself is not considered. The result is null if nothing
// matches. VisibleRows, Cell and ClickRow use it without a check, so they need an open browser.
template <class T>
T* Find(const char* name)
{
  for (QWidget* top : QApplication::topLevelWidgets())
  {
    if (T* widget = top->findChild<T*>(name))
      return widget;
  }
  return nullptr;
}

// Counts the rows of the model the tree shows, which is the filtered one: text typed into the
// search line changes this number.
int VisibleRows()
{
  return Find<QTreeView>("m_algoTreeView")->model()->rowCount();
}

// A text of the visible row, column 0 to 3 (3 is the hidden keyword column).
QString Cell(int row, int column)
{
  QAbstractItemModel* model = Find<QTreeView>("m_algoTreeView")->model();
  return model->index(row, column).data().toString();
}

// The assertion leaves only this helper. If the row has no rectangle, the failure is recorded, no
// click is sent and the calling test goes on.
void ClickRow(int row)
{
  auto* tree = Find<QTreeView>("m_algoTreeView");
  const QRect rect = tree->visualRect(tree->model()->index(row, 0));
  ASSERT_FALSE(rect.isEmpty()) << "row " << row << " is not shown";
  // Item views get their mouse events through the viewport, and visualRect is given in viewport
  // coordinates, so the click has to go there and not to the tree itself.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// The search starts at groupList, so a viewer of the same object name in another view cannot be
// picked up. The text sits in a QTextEdit nested in the viewer; if either is absent, the
// placeholder makes the comparison fail with a readable text.
QString ProfileText()
{
  QWidget* viewer = Find<QWidget>("groupList")->findChild<QWidget*>("m_teAlgorithmDetails");
  auto* text = viewer ? viewer->findChild<QTextEdit*>() : nullptr;
  return text ? text->toPlainText() : QString("no viewer");
}

// The records of one CRGAlgorithmInfoSelection (none for another kind).
vrex::CRGAlgorithmInfoSelection::InfoVectorType Records(const orvane::ISelection::ConstPointer& selection)
{
  // A failed cast gives an empty vector, so callers assert the size before they index the records.
  const auto info = selection.Cast<const vrex::CRGAlgorithmInfoSelection>();
  return info ? info->GetSelectedAlgorithmInfo() : vrex::CRGAlgorithmInfoSelection::InfoVectorType();
}

// GoogleTest builds a new fixture object for each test, so a test begins with its own harness and
// an empty log.
class QvrexCoregisBrowserTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The browser is installed ahead of the core helper. The start-order test relies on this: it
    // shows that the helper starts first although it came second.
    ASSERT_TRUE(harness.GetFramework()->installPlugin(BrowserLibrary)) << Problems();
    ASSERT_TRUE(harness.LoadPlugin(CoreHelperLibrary)) << Problems();
    // Turns off the scan of the application directory, so that a test sees only the locations it
    // sets itself. The test of the default preferences removes this entry again.
    Node()->PutBool(Constants::LOAD_FROM_APPLICATION_DIR, false);
    // The variable is scanned by default: a value from the environment the tests run in must not count.
    ::unsetenv("CRG_CRGX_LOAD_PATH");
  }

  std::string Problems() const { return harness.Problems().join("\n").toStdString(); }
  vrex::IPreferences* Node() const { return harness.Preferences()->Node(Constants::VIEW_ID); }
  Texts ErrorTexts() const { return harness.StatusBar()->GetTexts(vrex::RecordingStatusBarImplementation::Kind::Error); }
  // Both recorders are emptied together, because tests compare the status-bar texts with the log
  // records; clearing just one would leave entries of an earlier scan in the other.
  void ClearRecords()
  {
    harness.StatusBar()->ClearEntries();
    log.Clear();
  }

  // A view that does not open is only an expectation failure here, so callers assert the returned
  // pointer before they touch a widget.
  orvane::IViewPart::Pointer OpenBrowser()
  {
    orvane::IViewPart::Pointer view = harness.OpenView(ViewId);
    EXPECT_TRUE(view) << Problems();
    harness.ProcessEvents();
    return view;
  }

  // The tests read the rows straight after this click without processing events, so they expect
  // the scan to be done when the click returns, unlike a rescan caused by a preference.
  void Rescan() { QTest::mouseClick(Find<QPushButton>("m_pbSearchFolder"), Qt::LeftButton); }

  // The library files that the last scans inspected successfully, in order.
  QStringList InspectedLibraries() const
  {
    QStringList libraries;
    for (const std::string& text : log.Of(vrex::LogLevel::Debug))
    {
      // The mark ". Path: " has 8 characters, so path + 8 is where the file path begins: "UID: u.
      // Path: /d/a.so" yields "/d/a.so". The call of rfind with position 0 tests whether the text
      // starts with the prefix, without searching further on.
      const auto path = text.find(". Path: ");
      if (text.rfind(ValidPrefix, 0) == 0 && path != std::string::npos)
        libraries << QString::fromStdString(text.substr(path + 8));
    }
    return libraries;
  }

  // Declared before the harness, so it is built first and destroyed last and also records what the
  // plugin logs while the harness starts up and shuts down.
  RecordingLog log;
  vrex::testing::WorkbenchHarness harness;
};

// Follows the plugin from its start order through manifest, view contribution and embedded
// resources to the created view. Stopping the framework comes last, since the other checks need a
// running plugin.
TEST_F(QvrexCoregisBrowserTest, CoreHelperStartsFirstAndTheBrowserRegistersItsView)
{
  EXPECT_EQ((QStringList{ CoreHelperName, BrowserName }), harness.GetFramework()->startOrder())
    << "the eager core helper starts first, although the browser was installed before it";
  EXPECT_EQ(ctkPlugin::ACTIVE, harness.GetFramework()->getPlugin(BrowserName)->getState());
  EXPECT_NE(nullptr, org_vrex_gui_qt_coregis_algorithm_browser_Activator::GetContext());
  EXPECT_EQ(QDir(QFileInfo(CoreHelperLibrary).path()), QDir(QFileInfo(BrowserLibrary).path()));

  const std::map<QString, QString> expected = {
    { "Plugin-SymbolicName", BrowserName },
    { "Plugin-Name", "Coregis Algorithm Browser" },
    { "Require-Plugin", "org.vrex.gui.qt.common,org.vrex.gui.qt.datamanager,org.vrex.coregis.core.helper" },
    { "Plugin-Version", "0.1" },
  };
  const std::map<QString, QString> manifest = vrex::testing::ReadManifest(BrowserName);
  // The lookup goes through count first, because at() throws for an absent key; an absent header
  // then shows up as "missing" in the failure text.
  for (const auto& entry : expected)
    EXPECT_EQ(entry.second, manifest.count(entry.first) ? manifest.at(entry.first) : "missing")
      << entry.first.toStdString();
  EXPECT_FALSE(manifest.count("Plugin-ActivationPolicy")) << "started on first use";
  EXPECT_TRUE(manifest.count("Plugin-Vendor") && manifest.count("Plugin-ContactAddress"));

  QString error;
  const auto views = vrex::testing::ReadContributions(BrowserName, "org.orvane.ui.views", "view", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_EQ(1u, views.size());
  const vrex::testing::Attributes expectedView = { { "id", ViewId },
                                                 { "name", "Coregis Algorithm Browser" },
                                                 { "class", "QvrexCoregisBrowser" },
                                                 { "category", "Registration" },
                                                 { "icon", "resources/icon.svg" } };
  EXPECT_EQ(expectedView, views[0]);
  EXPECT_TRUE(orvane::ExtensionType::isRegistered(views[0].at("class")));

  // The icon and the help pages are embedded beside plugin.xml.
  QFile icon(":/" + BrowserName + "/" + views[0].at("icon"));
  ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
  QXmlStreamReader svg(&icon);
  // Stops at the svg element or at the end of the data. A parse error also counts as the end, so a
  // damaged icon leaves no attributes and fails the viewBox check instead of looping forever.
  while (!svg.atEnd() && !(svg.readNext() == QXmlStreamReader::StartElement && svg.name() == QLatin1String("svg")))
  {
  }
  EXPECT_EQ("0 0 128 128", svg.attributes().value("viewBox").toString());
  const QString help = ":/" + BrowserName + "/resources/org_vrex_gui_qt_coregis_algorithm_browser.qch";
  EXPECT_TRUE(QFile::exists(help)) << help.toStdString();

  const QJsonObject metaData = vrex::testing::ReadQtPluginMetaData(BrowserLibrary);
  EXPECT_EQ("org_vrex_gui_qt_coregis_algorithm_browser_Activator", metaData.value("className").toString());
  EXPECT_EQ("org.commontk.pluginfw.pluginactivator", metaData.value("IID").toString());

  // The view the workbench creates by that class.
  const orvane::IViewPart::Pointer view = OpenBrowser();
  ASSERT_TRUE(view);
  // Asks the created object itself for its class name, which shows that the class attribute of the
  // contribution leads to this view.
  EXPECT_EQ("QvrexCoregisBrowser", QString(dynamic_cast<QObject*>(view.GetPointer())->metaObject()->className()));
  ASSERT_TRUE(view->GetSite()->GetSelectionProvider());
  EXPECT_FALSE(view->GetSite()->GetSelectionProvider()->GetSelection()) << "no selection before a click";

  harness.GetFramework()->stopAll();
  EXPECT_EQ(nullptr, org_vrex_gui_qt_coregis_algorithm_browser_Activator::GetContext());
}

// Only the folder preference is set before the view opens and the search button is not pressed, so
// the rows must come from the scan that opening starts. The test then holds three sources against
// each other: inspected files, names within the UIDs, and rows.
TEST_F(QvrexCoregisBrowserTest, OpeningListsTheNineAlgorithmsWithoutRescan)
{
  Node()->Put(Constants::CRXG_DIRECTORIES_NODE_NAME, LibraryDir.toStdString());
  ASSERT_TRUE(OpenBrowser());
  ASSERT_EQ(9, VisibleRows());
  EXPECT_TRUE(Find<QWidget>("groupList")->isVisible());
  EXPECT_FALSE(Find<QWidget>("groupWarning")->isVisible());
  EXPECT_TRUE(ErrorTexts().empty());

  // The rows are the nine libraries' algorithms: one scan inspected each once.
  const QStringList libraries = InspectedLibraries();
  std::set<QString> names;
  // Only the last suffix is cut off, so crgx-0-14_VREX_Rigid_ICP_default.so becomes the entry
  // without ".so" in AlgorithmLibraries.
  for (const QString& library : libraries)
    names.insert(QFileInfo(library).completeBaseName());
  // The list size is checked beside the set, because the set would hide a library that was
  // inspected twice.
  EXPECT_EQ(9, libraries.size());
  EXPECT_EQ(AlgorithmLibraries, names);
  // The Log holds one line of the scan; the algorithms' details are Debug records.
  EXPECT_EQ(Texts{ "Inspected 9 deployed registration algorithms in 1 search location." },
            log.Of(vrex::LogLevel::Info));
  std::set<QString> uidNames;
  for (const std::string& text : log.Of(vrex::LogLevel::Debug))
  {
    // Cuts off the prefix, ends at the path mark and splits the UID at "::" into four fields, of
    // which the one at index 1 is the name shown in column 0. The module's Debug records must all
    // have this form here; another one gives a different field count and ends the test.
    const QStringList uid = QString::fromStdString(text.substr(ValidPrefix.size())).section(". Path: ", 0, 0).split("::");
    ASSERT_EQ(4, uid.size()) << text;
    uidNames.insert(uid[1]);
  }
  // Compared as sets, so a name that two algorithms share counts once on both sides.
  std::set<QString> rowNames;
  for (int row = 0; row < VisibleRows(); ++row)
    rowNames.insert(Cell(row, 0));
  EXPECT_EQ(uidNames, rowNames);
  EXPECT_TRUE(Find<QTreeView>("m_algoTreeView")->isColumnHidden(3));
  // Listed A to Z by name.
  QStringList shown;
  for (int row = 0; row < VisibleRows(); ++row)
    shown.append(Cell(row, 0));
  QStringList sorted = shown;
  // Sorts with the locale's rules, as the list is expected to. The plain operator of QString
  // compares character codes and would put "Z" before "a".
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return QString::localeAwareCompare(a, b) < 0;
  });
  EXPECT_EQ(sorted, shown);
  // The columns beside the name show their texts and titles whole and are
  // as wide as that content (cells and title, as the view measures them):
  // the name gets the rest.
  auto* tree = Find<QTreeView>("m_algoTreeView");
  for (int column : { 1, 2 })
  {
    for (int row = 0; row < VisibleRows(); ++row)
      EXPECT_GE(tree->header()->sectionSize(column), tree->fontMetrics().horizontalAdvance(Cell(row, column)))
        << "column " << column << " row " << row;
    // QTreeView declares sizeHintForColumn protected, while the base class has it public, so the
    // call needs the cast.
    const int cells = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(column);
    const int content = std::max(cells, tree->header()->sectionSizeHint(column));
    // The wider of cells and title decides. With cells of 90 pixels and a title of 120, a width
    // from 118 to 122 passes.
    EXPECT_NEAR(tree->header()->sectionSize(column), content, 2) << "column " << column;
  }
}

// A set CRG_CRGX_LOAD_PATH is the user's request: the default scans its
// folders beside the installation directory (here a folder that is missing,
// which the scan reports by name).
TEST_F(QvrexCoregisBrowserTest, DefaultPreferencesScanTheInstallationDirectoryAndTheAutoLoadPath)
{
  // Takes back the entry made in SetUp, so that the default value of the preference applies.
  Node()->Remove(Constants::LOAD_FROM_APPLICATION_DIR);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString missing = folder.filePath("missing");
  ::setenv("CRG_CRGX_LOAD_PATH", missing.toLocal8Bit().constData(), 1);
  // The opening scan is the one that reads the variable, so it is set just for this call; the
  // checks below use recorded results.
  ASSERT_TRUE(OpenBrowser());
  ::unsetenv("CRG_CRGX_LOAD_PATH");
  EXPECT_EQ(Texts{ ErrorPrefix + "Specified dll search location does not exist. Location: " + missing.toStdString() },
            ErrorTexts());
  EXPECT_EQ(9, VisibleRows());
  const QStringList libraries = InspectedLibraries();
  EXPECT_EQ(9, libraries.size());
  // No folder preference is set and the variable names no existing folder, so each inspected file
  // has to lie in the application's own directory.
  for (const QString& library : libraries)
    EXPECT_EQ(QDir(QCoreApplication::applicationDirPath()), QDir(QFileInfo(library).path())) << library.toStdString();
}

TEST_F(QvrexCoregisBrowserTest, EveryBadCandidateAndMissingLocationIsReportedInScanOrder)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The name has the same beginning and suffix as the real libraries, so the scan takes this text
  // file as a candidate and fails only when it inspects it.
  const QString bad = folder.filePath("crgx-0-14_bad.so");
  QFile text(bad);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a library\n");
  text.close();
  const QString missing = folder.filePath("missing");
  // Semicolons separate the locations. The folder that does not exist stands last, yet its error
  // must come ahead of the one for the bad file in the second folder.
  Node()->Put(Constants::CRXG_DIRECTORIES_NODE_NAME, (LibraryDir + ";" + folder.path() + ";" + missing).toStdString());

  ASSERT_TRUE(OpenBrowser());
  // The opening scan has already reported the same two errors. Without clearing, the list would
  // hold four after the rescan instead of two.
  ClearRecords();
  Rescan();
  EXPECT_EQ(9, VisibleRows());
  EXPECT_EQ(9, InspectedLibraries().size());

  const Texts errors = ErrorTexts();
  ASSERT_EQ(2u, errors.size());
  for (const std::string& error : errors)
    EXPECT_EQ(0u, error.rfind(ErrorPrefix, 0)) << error;
  // The deployment lists the locations before it inspects the candidates.
  EXPECT_EQ(ErrorPrefix + "Specified dll search location does not exist. Location: " + missing.toStdString(), errors[0]);
  EXPECT_NE(std::string::npos, errors[1].find(bad.toStdString())) << errors[1];
  EXPECT_EQ(errors, log.Of(vrex::LogLevel::Error)) << "one log record per status-bar text";
}

TEST_F(QvrexCoregisBrowserTest, WithoutSearchLocationsTheWarningShowsAndTheSelectionStays)
{
  Node()->PutBool(Constants::LOAD_FROM_AUTO_LOAD_DIR, false);
  Node()->Put(Constants::CRXG_DIRECTORIES_NODE_NAME, LibraryDir.toStdString());
  const orvane::IViewPart::Pointer view = OpenBrowser();
  ASSERT_TRUE(view);
  ASSERT_EQ(9, VisibleRows());
  // Makes a selection before the locations vanish, so that there is something the empty scan could
  // lose.
  ClickRow(0);
  const orvane::ISelection::ConstPointer selected = view->GetSite()->GetSelectionProvider()->GetSelection();
  ASSERT_EQ(1u, Records(selected).size());

  // This takes away the last location: SetUp turned off the application directory and the first
  // line of the test the variable. The rescan runs in ProcessEvents, so the variable is set ahead
  // of that call and removed after it.
  Node()->Put(Constants::CRXG_DIRECTORIES_NODE_NAME, "");
  ::setenv("CRG_CRGX_LOAD_PATH", LibraryDir.toLocal8Bit().constData(), 1); // ignored: the flag is off
  harness.ProcessEvents();
  ::unsetenv("CRG_CRGX_LOAD_PATH");
  EXPECT_EQ(Texts{ NoFolderText }, ErrorTexts());
  EXPECT_EQ(Texts{ NoFolderText }, log.Of(vrex::LogLevel::Error));
  EXPECT_EQ(0, VisibleRows());
  EXPECT_TRUE(Find<QWidget>("groupWarning")->isVisible());
  EXPECT_FALSE(Find<QWidget>("groupList")->isVisible());
  EXPECT_EQ(selected, view->GetSite()->GetSelectionProvider()->GetSelection()) << "a scan keeps the selection";
}

// One library is copied into each of two folders, so the order of the inspected files shows the
// order in which the locations were scanned.
TEST_F(QvrexCoregisBrowserTest, AutoLoadPathAddsItsLocationsInOrderUnlessItsFlagIsOff)
{
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString rel = base.filePath("rel");
  QTemporaryDir abs;
  ASSERT_TRUE(abs.isValid());
  ASSERT_TRUE(QDir().mkpath(rel));
  const QString first = "crgx-0-14_VREX_MultiModal_rigid_default.so";
  const QString second = "crgx-0-14_VREX_Rigid_ICP_default.so";
  ASSERT_TRUE(QFile::copy(QDir(LibraryDir).filePath(first), QDir(rel).filePath(first)));
  ASSERT_TRUE(QFile::copy(QDir(LibraryDir).filePath(second), QDir(abs.path()).filePath(second)));
  // The copies find the libraries they need among those already loaded
  // (their run path points beside the originals).
  for (const QString& library : { first, second })
  {
    // The destructor of QLibrary does not unload the library, so both stay loaded after this loop,
    // which the copies depend on.
    QLibrary original(QDir(LibraryDir).filePath(library));
    ASSERT_TRUE(original.load()) << original.errorString().toStdString();
  }
  const QString previous = QDir::currentPath();
  // From here on the relative entry "rel" means base/rel. The value set next splits at its colons
  // into an empty entry, rel, another empty one and the absolute folder; the empty ones must add
  // neither a location nor an error.
  ASSERT_TRUE(QDir::setCurrent(base.path()));
  ::setenv("CRG_CRGX_LOAD_PATH", (":rel::" + abs.path()).toLocal8Bit().constData(), 1);

  Node()->PutBool(Constants::LOAD_FROM_AUTO_LOAD_DIR, false);
  ASSERT_TRUE(OpenBrowser());
  EXPECT_EQ(Texts{ NoFolderText }, ErrorTexts()) << "the variable counts only with its flag";
  EXPECT_EQ(0, VisibleRows());

  ClearRecords();
  Node()->PutBool(Constants::LOAD_FROM_AUTO_LOAD_DIR, true);
  harness.ProcessEvents();
  EXPECT_TRUE(ErrorTexts().empty()) << (ErrorTexts().empty() ? "" : ErrorTexts()[0]);
  EXPECT_EQ(2, VisibleRows());
  EXPECT_EQ((QStringList{ QDir(rel).filePath(first), QDir(abs.path()).filePath(second) }), InspectedLibraries());

  ::unsetenv("CRG_CRGX_LOAD_PATH");
  // Leaves the temporary folder before its destructor removes it, and gives later tests the former
  // working directory back.
  QDir::setCurrent(previous);
}

TEST_F(QvrexCoregisBrowserTest, ConfirmingThePreferencePageRescansAnOpenBrowserOnce)
{
  ASSERT_TRUE(OpenBrowser());
  EXPECT_EQ(Texts{ NoFolderText }, ErrorTexts()) << "the opening scan";
  EXPECT_EQ(0, VisibleRows());
  ClearRecords();

  orvane::IQtPreferencePage* page = harness.OpenPreferencePage("org.vrex.coregis.core.helper.PreferencesPage");
  ASSERT_TRUE(page) << Problems();
  auto* directories = page->GetQtControl()->findChild<ctkPathListWidget*>("m_PathListWidget");
  ASSERT_TRUE(directories);
  ASSERT_EQ(ctkPathListWidget::DirectoriesOnly, directories->mode());
  ASSERT_TRUE(directories->addPath(LibraryDir));
  EXPECT_TRUE(page->PerformOk());
  // Nothing may be inspected yet at this point. After the events are processed nine records mean
  // one scan; a second scan would make it eighteen.
  EXPECT_TRUE(InspectedLibraries().isEmpty()) << "the view rescans from the event loop";
  harness.ProcessEvents();
  EXPECT_EQ(9, InspectedLibraries().size()) << "exactly one scan";
  EXPECT_EQ(9, VisibleRows());
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(QvrexCoregisBrowserTest, ClickedAlgorithmsReachTheSelectionServiceOnce)
{
  Node()->Put(Constants::CRXG_DIRECTORIES_NODE_NAME, LibraryDir.toStdString());
  const orvane::IViewPart::Pointer view = OpenBrowser();
  ASSERT_TRUE(view);
  ASSERT_EQ(9, VisibleRows());
  SelectionRecorder recorder;
  orvane::ISelectionService* service = harness.GetWindow()->GetSelectionService();
  // The service is given the address of a local object, so the listener is removed again at the
  // end of the test.
  service->AddSelectionListener(&recorder);

  // A row whose name no other row has, so that it is found again after a rescan.
  const auto rowNamed = [](const QString& name) {
    int found = -1;
    for (int row = 0; row < VisibleRows(); ++row)
      if (Cell(row, 0) == name)
        found = found < 0 ? row : -2;
    return found;
  };
  int clicked = 0;
  while (clicked < VisibleRows() && rowNamed(Cell(clicked, 0)) != clicked)
    ++clicked;
  // The Down key is to move to clicked + 1 later, so a row must follow. Of nine rows, index 8 is
  // the last.
  ASSERT_LT(clicked, 8) << "a row of unique name, not the last";
  const QString name = Cell(clicked, 0);
  ClickRow(clicked);
  EXPECT_TRUE(ProfileText().contains(name)) << ProfileText().toStdString();
  ASSERT_EQ(1u, recorder.deliveries.size());
  EXPECT_EQ(orvane::IWorkbenchPart::Pointer(view), recorder.deliveries[0].part);
  const auto records = Records(recorder.deliveries[0].selection);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(name.toStdString(), records[0]->getAlgorithmUID()->getName());
  EXPECT_EQ(recorder.deliveries[0].selection, service->GetSelection(ViewId));

  ClickRow(clicked);
  EXPECT_EQ(1u, recorder.deliveries.size()) << "the same record again publishes nothing";

  // The keyboard moves the current row but selects no algorithm.
  auto* tree = Find<QTreeView>("m_algoTreeView");
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(clicked + 1, tree->currentIndex().row());
  EXPECT_EQ(1u, recorder.deliveries.size());
  EXPECT_TRUE(ProfileText().contains(name));

  // A rescan makes new records: the same row is a new selection.
  Rescan();
  // The row is looked up by name again, since a row number from before the rescan need not hold
  // afterwards.
  ASSERT_GE(rowNamed(name), 0);
  ClickRow(rowNamed(name));
  ASSERT_EQ(2u, recorder.deliveries.size());
  const auto rescanned = Records(recorder.deliveries[1].selection);
  ASSERT_EQ(1u, rescanned.size());
  // The earlier record is still held by the test, so its address cannot have been reused;
  // different pointers therefore prove a new record, while the equal file path shows that it
  // describes the same algorithm.
  EXPECT_NE(records[0].GetPointer(), rescanned[0].GetPointer());
  EXPECT_EQ(records[0]->getLibraryFilePath(), rescanned[0]->getLibraryFilePath());
  service->RemoveSelectionListener(&recorder);
}

TEST_F(QvrexCoregisBrowserTest, SearchFiltersEveryColumnCaseInsensitivelyAsARegularExpression)
{
  Node()->Put(Constants::CRXG_DIRECTORIES_NODE_NAME, LibraryDir.toStdString());
  ASSERT_TRUE(OpenBrowser());
  ASSERT_EQ(9, VisibleRows());
  struct Row
  {
    QStringList cells;
  };
  std::vector<Row> rows;
  // Copies the cells while nothing is filtered, because Cell reads visible rows only. The expected
  // counts below are worked out from this copy.
  for (int row = 0; row < VisibleRows(); ++row)
    rows.push_back({ { Cell(row, 0), Cell(row, 1), Cell(row, 2), Cell(row, 3) } });

  // A keyword that no visible column of any row holds.
  QString keyword;
  for (const Row& row : rows)
    for (const QString& word : row.cells[3].split("; ", Qt::SkipEmptyParts))
    {
      // A word qualifies only if it is absent from the three visible columns, so a hit must come
      // from the hidden one. It also needs three or more characters and only letters, digits and
      // spaces, which have no special meaning in a pattern.
      const bool elsewhere = std::any_of(rows.begin(), rows.end(), [&word](const Row& other) {
        return other.cells[0].contains(word, Qt::CaseInsensitive) || other.cells[1].contains(word, Qt::CaseInsensitive) ||
               other.cells[2].contains(word, Qt::CaseInsensitive);
      });
      if (keyword.isEmpty() && !elsewhere && word.size() > 2 && !word.contains(QRegularExpression("[^A-Za-z0-9 ]")))
        keyword = word;
    }
  ASSERT_FALSE(keyword.isEmpty()) << "the profiles hold keywords";
  // Counts the rows in which at least one of the four cells matches, independently of the view's
  // own filter.
  const auto matching = [&rows](const QRegularExpression& pattern) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&pattern](const Row& row) {
      return std::any_of(row.cells.begin(), row.cells.end(), [&pattern](const QString& cell) { return pattern.match(cell).hasMatch(); });
    }));
  };
  const int withKeyword = matching(QRegularExpression(QRegularExpression::escape(keyword)));
  // The count must lie between 1 and 8, since a filter that hides everything or nothing would
  // otherwise pass.
  ASSERT_GT(withKeyword, 0);
  ASSERT_LT(withKeyword, 9);

  auto* search = Find<QLineEdit>("lineSearch");
  for (const QString& typed : { keyword.toUpper(), keyword.toLower() })
  {
    // keyClicks adds to the text that is already there, so the line is emptied between the two
    // spellings.
    search->clear();
    QTest::keyClicks(search, typed);
    EXPECT_EQ(withKeyword, VisibleRows()) << typed.toStdString();
    for (int row = 0; row < VisibleRows(); ++row)
      EXPECT_TRUE(Cell(row, 3).contains(keyword, Qt::CaseInsensitive));
  }

  QTest::mouseClick(Find<QPushButton>("pbClearSearch"), Qt::LeftButton);
  EXPECT_TRUE(search->text().isEmpty());
  EXPECT_EQ(9, VisibleRows());

  // Two words of one name with ".*" between them: the rows holding both in that order.
  const QStringList words = rows[0].cells[0].split(QRegularExpression("[^A-Za-z0-9]+"), Qt::SkipEmptyParts);
  ASSERT_GE(words.size(), 2) << rows[0].cells[0].toStdString();
  // For a name with the words a, b and c this gives "a.*c", which finds the row only if the text
  // is used as a regular expression.
  const QString pattern = words.first() + ".*" + words.last();
  QTest::keyClicks(search, pattern);
  const int expected = matching(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
  EXPECT_GE(expected, 1);
  EXPECT_EQ(expected, VisibleRows()) << pattern.toStdString();
  search->clear();
  // The same words with a space between them match only where they stand next to each other like
  // that. The expected count may be 0, so it has no lower bound here.
  QTest::keyClicks(search, words.first() + " " + words.last());
  EXPECT_EQ(matching(QRegularExpression(words.first() + " " + words.last(), QRegularExpression::CaseInsensitiveOption)),
            VisibleRows())
    << "the text is a pattern, not a list of words";
}
} // namespace
