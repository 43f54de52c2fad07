/*
 * Loads the core helper plug-in into a workbench harness and checks its effects there: the
 * activator's context over start and stop, the place of the log file, the descriptor of
 * registration nodes, the embedded metadata and the preference page. The page tests share one
 * path: the fixture loads the plug-in, OpenPage opens the page, Rows maps its labels to widgets,
 * and the test works those widgets and compares the outcome with the preferences node. The two
 * start tests build their own harness, because they must look at the state, or set the
 * environment, before the plug-in is loaded.
 */
#include "CoregisBrowserConstants.h"
#include "org_vrex_coregis_core_helper_Activator.h"

#include <vrexViewTestSupport.h>
#include <vrexViewTestSupport.h>

#include <QvrexNodeDescriptorManager.h>
#include <QvrexStyleManager.h>
#include <ctkPathListButtonsWidget.h>
#include <ctkPathListWidget.h>
#include <ctkPluginFramework.h>
#include <orvaneExtensionType.h>
#include <orvaneIQtPreferencePage.h>
#include <vrexIPreferences.h>
#include <vrexIdentityRegistration.h>
#include <vrexImage.h>
#include <vrexWorkbenchHarness.h>

#include <crgLogbook.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QFormLayout>
#include <QJsonObject>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>

#include <map>
#include <memory>

namespace
{
// The build passes the library's path in as a compile definition.
const QString PluginLibrary = CORE_HELPER_LIBRARY;
const QString SymbolicName = "org.vrex.coregis.core.helper";
const QString PageId = "org.vrex.coregis.core.helper.PreferencesPage";
// The same class name is the key in the extension type registry and the class attribute in
// plugin.xml, so a renamed page class has to change in both places.
const QString PageClass = "CoregisBrowserPreferencesPage";
using Constants = CoregisBrowserConstants;
using vrex::testing::ReadContributions;
using vrex::testing::ReadManifest;

// The page's form rows: label text to field widget, and the labels in order.
struct PageRows
{
  QStringList labels;
  // Borrowed pointers: the widgets belong to the page, so the rows are usable only as long as the
  // page exists.
  std::map<QString, QWidget*> fields;

  // An unknown label makes at() throw std::out_of_range instead of handing out a null widget; a
  // field that is no check box gives null.
  QCheckBox* Box(const QString& label) const { return qobject_cast<QCheckBox*>(fields.at(label)); }
  ctkPathListWidget* List(const QString& label) const
  {
    // The field is a composite widget, so the list inside it is found by its object name.
    return fields.at(label)->findChild<ctkPathListWidget*>("m_PathListWidget");
  }
};

// Walks the page's form layout from top to bottom. It relies on each row having a QLabel and a
// field widget; a row spanning both columns has no label item to read. Of two rows with the same
// text, both would be in labels but only the later one in fields.
PageRows Rows(orvane::IQtPreferencePage* page)
{
  PageRows rows;
  auto* layout = qobject_cast<QFormLayout*>(page->GetQtControl()->layout());
  // EXPECT instead of ASSERT, since the fatal macros return nothing and so do not compile in a
  // function with a result.
  EXPECT_TRUE(layout);
  if (layout == nullptr)
    return rows;
  for (int row = 0; row < layout->rowCount(); ++row)
  {
    const auto* label = qobject_cast<QLabel*>(layout->itemAt(row, QFormLayout::LabelRole)->widget());
    QWidget* field = layout->itemAt(row, QFormLayout::FieldRole)->widget();
    rows.labels << label->text();
    rows.fields[label->text()] = field;
  }
  return rows;
}

// These texts are the keys into PageRows::fields and must match the page's labels letter for
// letter.
const QString DebugRow = "show debug output:";
const QString HomeRow = "scan home directory:";
const QString CurrentRow = "scan current directory:";
const QString ApplicationRow = "scan installation directory:";
const QString AutoLoadRow = "scan CRG_CRGX_LOAD_PATH:";
const QString DirectoriesRow = "additional algorithm directories:";
const QString FilesRow = "additional algorithms:";

// Clicks a check box where the user would: on its indicator (a box without
// text may be wider than the part that takes clicks).
void Click(QCheckBox* box)
{
  QStyleOptionButton option;
  // Copies the size and state of this box into the option, from which the style then computes the
  // click rectangle in the widget coordinates that mouseClick expects.
  option.initFrom(box);
  const QRect rect = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Gives each test a new harness with the plug-in already started.
class CoregisCoreHelperPluginTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    harness.reset(new vrex::testing::WorkbenchHarness);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can take a loaded
    // plug-in for granted.
    ASSERT_TRUE(harness->LoadPlugin(PluginLibrary)) << harness->Problems().join("\n").toStdString();
  }

  // The node the page reads from and writes to; tests use it to prepare stored values and to look
  // at the result.
  vrex::IPreferences* Node() const { return harness->Preferences()->Node(Constants::VIEW_ID); }

  // Reports a page that does not open but still returns the null pointer, so callers assert on the
  // result before they use it.
  orvane::IQtPreferencePage* OpenPage()
  {
    orvane::IQtPreferencePage* page = harness->OpenPreferencePage(PageId);
    EXPECT_TRUE(page) << harness->Problems().join("\n").toStdString();
    return page;
  }

  std::unique_ptr<vrex::testing::WorkbenchHarness> harness;
};

TEST(CoregisCoreHelperStartTest, StartsEagerlyFromThePluginFolderAndKeepsItsContextWhileRunning)
{
  EXPECT_EQ(nullptr, org_vrex_coregis_core_helper_Activator::getContext());
  // Holds only before the first load in this process: as the end of the inner block shows, the
  // registration outlasts a stop. A test that loads the plug-in must therefore not run ahead of
  // this one in the same process.
  EXPECT_FALSE(orvane::ExtensionType::isRegistered(PageClass));
  {
    vrex::testing::WorkbenchHarness harness;
    EXPECT_EQ(nullptr, org_vrex_coregis_core_helper_Activator::getContext());
    // For a QDir the canonical path is the folder itself, for a QFileInfo it is the folder holding
    // the file. Both resolve ".." and symbolic links, so the two can be compared as strings.
    ASSERT_EQ(QDir(QCoreApplication::applicationDirPath() + "/../lib/plugins").canonicalPath(),
              QFileInfo(PluginLibrary).canonicalPath())
      << "loaded from the build's plug-in folder";
    ASSERT_TRUE(harness.LoadPlugin(PluginLibrary)) << harness.Problems().join("\n").toStdString();
    const QSharedPointer<ctkPlugin> plugin = harness.GetFramework()->getPlugin(SymbolicName);
    ASSERT_TRUE(plugin);
    // A plug-in is ACTIVE once its activator's start has returned, which is when the context and
    // the default instance can be expected.
    EXPECT_EQ(ctkPlugin::ACTIVE, plugin->getState());
    EXPECT_NE(nullptr, org_vrex_coregis_core_helper_Activator::getContext());
    EXPECT_NE(nullptr, org_vrex_coregis_core_helper_Activator::getDefault());
    EXPECT_TRUE(orvane::ExtensionType::isRegistered(PageClass));
    // Stopped while the harness still lives, so that the null context below comes from the
    // activator's stop and not from tearing down the framework.
    harness.GetFramework()->stopAll();
    EXPECT_EQ(nullptr, org_vrex_coregis_core_helper_Activator::getContext());
    EXPECT_TRUE(orvane::ExtensionType::isRegistered(PageClass)) << "the page type stays registered";
  }
  EXPECT_EQ(nullptr, org_vrex_coregis_core_helper_Activator::getContext());
}

// Started, the plug-in sends the framework's log to Coregis.log in the
// folder "vrex" of $XDG_STATE_HOME, made where missing; the working
// folder gets no log file.
TEST(CoregisCoreHelperStartTest, TheFrameworksLogGoesToTheUsersStateFolder)
{
  QTemporaryDir state;
  ASSERT_TRUE(state.isValid());
  // Set before the plug-in is loaded, because the log's place is settled while the plug-in starts.
  qputenv("XDG_STATE_HOME", state.path().toUtf8());
  const QString working = QDir::currentPath() + "/Coregis.log";
  // Clears a leftover of an earlier run, so that the check for a missing file further down speaks
  // for this run alone.
  QFile::remove(working);
  vrex::testing::WorkbenchHarness harness;
  ASSERT_TRUE(harness.LoadPlugin(PluginLibrary)) << harness.Problems().join("\n").toStdString();
  const QString expected = state.path() + "/vrex/Coregis.log";
  EXPECT_EQ(QString::fromStdString(crg::core::Logbook::getDefaultLogFileName()), expected);
  crg::core::Logbook::write(itk::LoggerBaseEnums::PriorityLevel::WARNING, "a record of the helper plug-in test");
  // Without the flush the record could still sit in a buffer when the file is read.
  crg::core::Logbook::flush();
  QFile log(expected);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << expected.toStdString();
  EXPECT_TRUE(log.readAll().contains("a record of the helper plug-in test"));
  EXPECT_FALSE(QFile::exists(working));
  harness.GetFramework()->stopAll();
  // The log file stays open until the process ends: back to the default.
  crg::core::Logbook::setDefaultLogFileName("");
  // The temporary folder goes away with this scope, so later tests in the process must not find
  // its path in the environment.
  qunsetenv("XDG_STATE_HOME");
}

TEST_F(CoregisCoreHelperPluginTest, RegistrationNodesGetTheirDescriptorAndIcon)
{
  auto node = vrex::DataNode::New();
  node->SetData(vrex::GenerateIdentityRegistration3D());
  // The descriptor manager is one instance for the whole process, so it is asked directly and not
  // through the harness.
  QvrexNodeDescriptor* descriptor = QvrexNodeDescriptorManager::GetInstance()->GetDescriptor(node);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ("CRGRegistrationWrapper", descriptor->GetNameOfClass());

  // QIcon has no comparison operator, so both icons are rendered at the same size and compared as
  // images.
  const QImage icon = descriptor->GetIcon(node).pixmap(16, 16).toImage();
  const QImage expected = QvrexStyleManager::ThemeIcon(":/QvrexCoregisCore/CRGRegData.svg").pixmap(16, 16).toImage();
  ASSERT_FALSE(expected.isNull()) << "the icon resource is part of the plug-in";
  EXPECT_EQ(expected, icon);
  // Counts the pixels that are not fully transparent. Two blank renderings would also be equal, so
  // the comparison above does not show that anything is drawn; of the 256 pixels of a 16 by 16
  // image at least 31 must be painted.
  int painted = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x)
      painted += qAlpha(icon.pixel(x, y)) > 0 ? 1 : 0;
  EXPECT_GT(painted, 30) << "the icon draws something";

  // The counter-check: a node with plain image data must get another descriptor, so the match
  // depends on the data.
  auto image = vrex::DataNode::New();
  image->SetData(vrex::Image::New());
  EXPECT_NE("CRGRegistrationWrapper", QvrexNodeDescriptorManager::GetInstance()->GetDescriptor(image)->GetNameOfClass());
}

TEST_F(CoregisCoreHelperPluginTest, ManifestHoldsTheKeysTheFrameworkRead)
{
  const std::map<QString, QString> manifest = ReadManifest(SymbolicName);
  const std::map<QString, QString> expected = {
    { "Plugin-SymbolicName", "org.vrex.coregis.core.helper" },
    { "Plugin-ActivationPolicy", "eager" },
    { "Plugin-Name", "CRG VREX Core Helper" },
    { "Require-Plugin", "org.vrex.gui.common" },
    { "Plugin-Version", "0.1" },
  };
  for (const auto& entry : expected)
  {
    // Asserted first, because at() throws for a key that is not there.
    ASSERT_TRUE(manifest.count(entry.first)) << entry.first.toStdString();
    EXPECT_EQ(entry.second, manifest.at(entry.first)) << entry.first.toStdString();
  }
  // For these two keys the wording is free; they only have to be present and not empty.
  for (const QString key : { "Plugin-Vendor", "Plugin-ContactAddress" })
  {
    ASSERT_TRUE(manifest.count(key)) << key.toStdString();
    EXPECT_FALSE(manifest.at(key).isEmpty());
  }
  // The framework's own reading must agree with the manifest entry by entry. value() gives an
  // empty string for an unknown header, so a lost one shows up as a mismatch; additional headers
  // are not looked at.
  const QHash<QString, QString> headers = harness->GetFramework()->getPlugin(SymbolicName)->getHeaders();
  for (const auto& entry : manifest)
    EXPECT_EQ(entry.second, headers.value(entry.first)) << entry.first.toStdString();
}

TEST_F(CoregisCoreHelperPluginTest, PluginXmlNamesThePageTheActivatorRegistered)
{
  QString error;
  const auto pages = ReadContributions(SymbolicName, "org.orvane.ui.preferencePages", "page", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  // Fatal, because the lines below index the first element.
  ASSERT_EQ(1u, pages.size());
  EXPECT_EQ(PageId, pages[0].at("id"));
  EXPECT_EQ("Coregis", pages[0].at("name"));
  EXPECT_EQ(PageClass, pages[0].at("class"));

  ASSERT_TRUE(orvane::ExtensionType::isRegistered(pages[0].at("class")));
  // Creates the page by its class name alone. The object has no parent that would delete it, so it
  // is handed back to destroy at the end.
  QObject* object = orvane::ExtensionType::construct(pages[0].at("class"));
  ASSERT_TRUE(object);
  EXPECT_EQ(PageClass, object->metaObject()->className());
  EXPECT_EQ(nullptr, object->parent());
  EXPECT_TRUE(qobject_cast<orvane::IQtPreferencePage*>(object));
  // Asks by the interface's id string, which the generated meta code answers only for interfaces
  // the class declares to Qt.
  EXPECT_TRUE(object->qt_metacast("org.orvane.ui.IPreferencePage"));
  orvane::ExtensionType::destroy(object);
}

TEST_F(CoregisCoreHelperPluginTest, QtPluginInfoReadsTheActivator)
{
  // The metadata is read from the library file, so the result does not depend on the activator
  // having run.
  const QJsonObject metaData = vrex::testing::ReadQtPluginMetaData(PluginLibrary);
  EXPECT_EQ("org_vrex_coregis_core_helper_Activator", metaData.value("className").toString());
  EXPECT_EQ("org.commontk.pluginfw.pluginactivator", metaData.value("IID").toString());
}

TEST_F(CoregisCoreHelperPluginTest, FreshStoreShowsTheInstallationDirectoryAndTheAutoLoadPathAndCancelStoresNothing)
{
  orvane::IQtPreferencePage* page = OpenPage();
  ASSERT_TRUE(page);
  const PageRows rows = Rows(page);
  // Compares the order of the rows as well as their texts. The extra parentheses keep the commas
  // of the brace list from splitting the macro's arguments.
  EXPECT_EQ((QStringList{ DebugRow, HomeRow, CurrentRow, ApplicationRow, AutoLoadRow, DirectoriesRow, FilesRow }),
            rows.labels);
  for (const QString& row : { DebugRow, HomeRow, CurrentRow })
    EXPECT_FALSE(rows.Box(row)->isChecked()) << row.toStdString();
  EXPECT_TRUE(rows.Box(ApplicationRow)->isChecked());
  EXPECT_TRUE(rows.Box(AutoLoadRow)->isChecked()) << "a set CRG_CRGX_LOAD_PATH counts unless unticked";
  EXPECT_EQ(0, rows.List(DirectoriesRow)->count());
  EXPECT_EQ(0, rows.List(FilesRow)->count());
  EXPECT_EQ("Select directories to scan:", rows.fields.at(DirectoriesRow)->findChild<QLabel*>("m_Label")->text());
  EXPECT_EQ("Select additional executables:", rows.fields.at(FilesRow)->findChild<QLabel*>("m_Label")->text());
  // The two list fields are told apart by class: one takes directories, the other files.
  EXPECT_EQ("QvrexDirectoryListWidget", QString(rows.fields.at(DirectoriesRow)->metaObject()->className()));
  EXPECT_EQ("QvrexFileListWidget", QString(rows.fields.at(FilesRow)->metaObject()->className()));

  // Edits of three rows change the widgets only; the checks after the clicks show that there
  // really is something for the cancel to discard.
  Click(rows.Box(HomeRow));
  Click(rows.Box(ApplicationRow));
  EXPECT_TRUE(rows.Box(HomeRow)->isChecked());
  EXPECT_FALSE(rows.Box(ApplicationRow)->isChecked());
  EXPECT_TRUE(rows.List(DirectoriesRow)->addPath(QDir::tempPath()));
  page->PerformCancel();
  // An empty node also shows that opening the page does not write the defaults it displays.
  EXPECT_TRUE(Node()->Keys().empty());
  // A write that was merely queued would arrive here, so the node is checked a second time.
  harness->ProcessEvents();
  EXPECT_TRUE(Node()->Keys().empty());
}

TEST_F(CoregisCoreHelperPluginTest, ConfirmedEditsStoreAllKeysAndReachThePreferencesFile)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString algorithms = folder.filePath("algorithms");
  ASSERT_TRUE(QDir().mkpath(algorithms));
  const QString library = QCoreApplication::applicationFilePath(); // an existing executable file

  orvane::IQtPreferencePage* page = OpenPage();
  ASSERT_TRUE(page);
  const PageRows rows = Rows(page);
  // Each click flips a default: debug output and current directory go from false to true,
  // installation directory and load path from true to false. The home directory is left alone and
  // must be stored as false all the same.
  for (const QString& row : { DebugRow, CurrentRow, ApplicationRow, AutoLoadRow })
    Click(rows.Box(row));

  // A directory through the list's buttons, as the user adds one.
  ctkPathListWidget* directories = rows.List(DirectoriesRow);
  auto* buttons = rows.fields.at(DirectoriesRow)->findChild<ctkPathListButtonsWidget*>("m_PathListButtonsWidget");
  ASSERT_TRUE(buttons);
  EXPECT_TRUE(buttons->isButtonsAutoRaise());
  EXPECT_EQ(Qt::Vertical, buttons->orientation());
  // Prepared before the click, because the click on the button does not return until the modal
  // dialog has been closed.
  vrex::testing::WhenModal<QFileDialog>([algorithms](QFileDialog* dialog) {
    dialog->setDirectory(QFileInfo(algorithms).path());
    dialog->selectFile(algorithms);
    // selectFile leaves the name field alone while it has the focus (the
    // dialog then accepts its current directory): type the name as a user would.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(algorithms);
    // QFileDialog makes accept protected while QDialog has it public. The cast gets past that, and
    // the virtual call still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
  });
  QTest::mouseClick(buttons->buttonAddDirectory(), Qt::LeftButton);
  EXPECT_EQ(QStringList{ algorithms }, directories->directories(false));
  // The list's options refuse what does not exist, and files in the directory list.
  EXPECT_FALSE(directories->addPath(folder.filePath("missing")));
  EXPECT_FALSE(directories->addPath(library));
  ctkPathListWidget* files = rows.List(FilesRow);
  // The file list has the mirrored rule: a missing file and a directory are refused, an existing
  // file is taken.
  EXPECT_FALSE(files->addPath(folder.filePath("missing.so")));
  EXPECT_FALSE(files->addPath(algorithms));
  EXPECT_TRUE(files->addPath(library));

  EXPECT_TRUE(page->PerformOk());
  // The expected values are text, since the node hands out booleans as "true" and "false".
  const std::map<std::string, std::string> expected = {
    { Constants::DEBUG_OUTPUT_NODE_NAME, "true" },
    { Constants::LOAD_FROM_APPLICATION_DIR, "false" },
    { Constants::LOAD_FROM_HOME_DIR, "false" },
    { Constants::LOAD_FROM_CURRENT_DIR, "true" },
    { Constants::LOAD_FROM_AUTO_LOAD_DIR, "false" },
    { Constants::CRXG_DIRECTORIES_NODE_NAME, algorithms.toStdString() },
    { Constants::CRXG_FILES_NODE_NAME, library.toStdString() },
  };
  // The count together with the seven comparisons below rules out any further key.
  EXPECT_EQ(7u, Node()->Keys().size());
  // The fallback "missing" differs from each expected value, so an absent key cannot pass for a
  // stored one.
  for (const auto& entry : expected)
    EXPECT_EQ(entry.second, Node()->Get(entry.first, "missing")) << entry.first;

  // The file the preferences service writes, read back by another parser.
  Node()->Flush();
  // Opened only after the flush, which brings the node's values into the file.
  QFile file(harness->PreferencesFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << harness->PreferencesFile().toStdString();
  QXmlStreamReader xml(&file);
  // A stack of the names of the open node elements: a start element appends its name, an end
  // element removes the last. Entries count only while the stack holds exactly the page's node,
  // which leaves out entries of other nodes and of nodes nested below it.
  QStringList path;
  std::map<std::string, std::string> stored;
  while (!xml.atEnd())
  {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("node"))
      path << xml.attributes().value("name").toString();
    else if (xml.isEndElement() && xml.name() == QLatin1String("node"))
      path.removeLast();
    else if (xml.isStartElement() && xml.name() == QLatin1String("entry") &&
             path == QStringList{ QString::fromStdString(Constants::VIEW_ID) })
      stored[xml.attributes().value("key").toString().toStdString()] =
        xml.attributes().value("value").toString().toStdString();
  }
  // The loop also ends on a parse error, since atEnd is true then as well; only hasError tells a
  // broken file from one read to its end.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(expected, stored);
}

TEST_F(CoregisCoreHelperPluginTest, StoredListsDropEmptyEntriesAndAreStoredJoined)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString a = folder.filePath("a");
  const QString b = folder.filePath("b");
  // The folders have to exist, because the page's list refuses missing directories.
  ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
  // Split at the semicolons, this value has five parts: empty, a, empty, b, empty. Only a and b
  // may reach the list. It is stored before the page opens, so the page meets it as an existing
  // setting.
  Node()->Put(Constants::CRXG_DIRECTORIES_NODE_NAME, (";" + a + ";;" + b + ";").toStdString());
  Node()->PutBool(Constants::LOAD_FROM_HOME_DIR, true);

  orvane::IQtPreferencePage* page = OpenPage();
  ASSERT_TRUE(page);
  const PageRows rows = Rows(page);
  EXPECT_EQ((QStringList{ a, b }), rows.List(DirectoriesRow)->directories(false));
  EXPECT_TRUE(rows.Box(HomeRow)->isChecked());

  // Confirming without changes writes all seven keys, the list joined.
  EXPECT_TRUE(page->PerformOk());
  // Two keys were put in beforehand, so the other five come from the confirmation.
  EXPECT_EQ(7u, Node()->Keys().size());
  // The leading, doubled and trailing separators are gone from the stored value.
  EXPECT_EQ((a + ";" + b).toStdString(), Node()->Get(Constants::CRXG_DIRECTORIES_NODE_NAME, "missing"));
  // An empty list is stored as an empty string; a key left out would answer "missing".
  EXPECT_EQ("", Node()->Get(Constants::CRXG_FILES_NODE_NAME, "missing"));
  // The fallback is the opposite of the expected value, so a missing key fails here.
  EXPECT_TRUE(Node()->GetBool(Constants::LOAD_FROM_APPLICATION_DIR, false));
  EXPECT_TRUE(Node()->GetBool(Constants::LOAD_FROM_HOME_DIR, false));

  // Update shows the stored values again over unconfirmed edits.
  Click(rows.Box(HomeRow));
  // Makes sure the click took effect, so that the ticked box after Update can only come from the
  // store.
  EXPECT_FALSE(rows.Box(HomeRow)->isChecked());
  rows.List(DirectoriesRow)->clear();
  page->Update();
  EXPECT_TRUE(rows.Box(HomeRow)->isChecked());
  EXPECT_EQ((QStringList{ a, b }), rows.List(DirectoriesRow)->directories(false));
}
} // namespace
