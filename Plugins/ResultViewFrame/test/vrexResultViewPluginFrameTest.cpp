// The frame every registration result-view plug-in shares, checked for each
// plug-in as the plug-in framework loads it: Qt metadata (read by
// qtplugininfo), the embedded manifest and plugin.xml, the activator and
// the view helpers it registers, and the user manual (read by Qt's help
// engine and, for its filter attribute, straight from the help database).
#include "org_vrex_gui_qt_coregis_evaluator_Activator.h"
#include "org_vrex_gui_qt_coregis_manipulator_Activator.h"
#include "org_vrex_gui_qt_coregis_mapper_Activator.h"
#include "org_vrex_gui_qt_coregis_visualizer_Activator.h"
#include "QvrexCoregisMapper.h"
#include "QvrexCoregisRegistrationEvaluator.h"
#include "QvrexCoregisRegistrationManipulator.h"
#include "QvrexCoregisRegistrationVisualizer.h"

#include <ctkPluginActivator.h>
#include <ctkPluginFramework.h>
#include <orvaneExtensionType.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QHelpEngineCore>
#include <QHelpLink>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <string>

namespace
{
// What one plug-in is expected to look like, written out as literals so that each test compares
// the built library with them. The same name appears in two spellings: target with underscores,
// symbolicName with dots.
struct PluginRow
{
  const char* target;
  const char* symbolicName;
  const char* pluginName;
  const char* viewId;
  const char* viewName;
  const char* viewClass;
  const char* icon;
  const char* manualTitle;
  // Reads the context the plug-in's activator holds: null before the start and after the stop, set
  // in between.
  ctkPluginContext* (*getContext)();
  orvane::ExtensionType::DeleteFn deleteHelper;
};

// googletest finds this by argument-dependent lookup and uses it in failure messages, which then
// name the plug-in instead of dumping the row's bytes.
void PrintTo(const PluginRow& row, std::ostream* os)
{
  *os << row.symbolicName;
}

// The initialisers are positional, so their order must follow the members of PluginRow. A further
// plug-in needs a row here and an entry in VREX_RESULT_VIEW_PLUGIN_FILES, or its cases fail in
// SetUp. Equal icon paths do not clash, because each is looked up below the plug-in's own resource
// root.
const PluginRow Rows[] = {
  { "org_vrex_gui_qt_coregis_mapper", "org.vrex.gui.qt.coregis.mapper", "Coregis Data Mapper",
    "org.vrex.views.coregis.mapper", "Coregis Mapper", "QvrexCoregisMapper", "resources/icon.svg",
    "The Coregis Image Mapper View", &org_vrex_gui_qt_coregis_mapper_Activator::GetContext,
    &orvane::extensionTypeDeleteHelper<QvrexCoregisMapper> },
  { "org_vrex_gui_qt_coregis_visualizer", "org.vrex.gui.qt.coregis.visualizer", "Coregis Registration Visualizer",
    "org.vrex.views.coregis.visualizer", "Coregis Registration Visualizer", "QvrexCoregisRegistrationVisualizer",
    "resources/icon.svg", "The Coregis Registration Visualizer View",
    &org_vrex_gui_qt_coregis_visualizer_Activator::GetContext,
    &orvane::extensionTypeDeleteHelper<QvrexCoregisRegistrationVisualizer> },
  { "org_vrex_gui_qt_coregis_manipulator", "org.vrex.gui.qt.coregis.manipulator", "Coregis Registration Manipulator",
    "org.vrex.views.coregis.manipulator", "Coregis Registration Manipulator", "QvrexCoregisRegistrationManipulator",
    "resources/manipulator.svg", "The Coregis Registration Manipulator View",
    &org_vrex_gui_qt_coregis_manipulator_Activator::GetContext,
    &orvane::extensionTypeDeleteHelper<QvrexCoregisRegistrationManipulator> },
  { "org_vrex_gui_qt_coregis_evaluator", "org.vrex.gui.qt.coregis.evaluator", "Coregis Registration Evaluator",
    "org.vrex.views.coregis.evaluator", "Coregis Registration Evaluator", "QvrexCoregisRegistrationEvaluator",
    "resources/evaluator.svg", "The Coregis Registration Evaluation View",
    &org_vrex_gui_qt_coregis_evaluator_Activator::GetContext,
    &orvane::extensionTypeDeleteHelper<QvrexCoregisRegistrationEvaluator> },
};

// Finds a plug-in's library in the list the build passes in as a macro, of the form
// "target=path|target=path". With "a=/x/liba.so|b=/x/libb.so" the target "b" gives "/x/libb.so".
QString LibraryFile(const char* target)
{
  // The path is everything after the first "=", so a path that itself contains "=" stays whole; a
  // "|" in a path would split it.
  for (const QString& entry : QString(VREX_RESULT_VIEW_PLUGIN_FILES).split('|'))
    if (entry.section('=', 0, 0) == target)
      return entry.section('=', 1);
  // An empty string stands for an unknown target; SetUp turns it into a failure.
  return QString();
}

// "Key: value" lines of a manifest.
QHash<QString, QString> ParseManifest(const QByteArray& text)
{
  // A key that occurs twice keeps its last value and counts once, which matters for the size check
  // on the manifest.
  QHash<QString, QString> headers;
  for (const QByteArray& line : text.split('\n'))
  {
    // Only the first ": " separates, so a value may contain another one. For "Plugin-Version: 0.1"
    // the index is 14: the key is the first 14 characters and the value starts at 16.
    const int colon = line.indexOf(": ");
    // Lines without the separator, such as empty ones, give -1 and are skipped; so is a line with
    // an empty key, at index 0.
    if (colon > 0)
      headers.insert(QString::fromUtf8(line.left(colon)), QString::fromUtf8(line.mid(colon + 2)));
  }
  return headers;
}

// A missing resource gives an empty array, so it shows up in the tests as absent manifest headers
// or as XML without a root element.
QByteArray ReadResource(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ResultViewPluginFrameTest : public ::testing::TestWithParam<PluginRow>
{
protected:
  // A failed assertion here keeps googletest from running the test body, so the tests can rely on
  // a library path that is not empty.
  void SetUp() override
  {
    file = LibraryFile(GetParam().target);
    ASSERT_FALSE(file.isEmpty()) << "no library file for " << GetParam().target;
    // For the mapper this is ":/org.vrex.gui.qt.coregis.mapper/"; the symbolic name in the path
    // keeps the plug-ins' resources apart within one process.
    resourceRoot = QString(":/") + GetParam().symbolicName + "/";
  }

  QString file;
  QString resourceRoot;
};
} // namespace

TEST_P(ResultViewPluginFrameTest, QtMetadataNamesTheActivator)
{
  QProcess info;
  info.start(VREX_QTPLUGININFO, { "--full-json", "-f", "compact", file });
  // False when the tool could not be started as well as when it takes longer than 30 seconds.
  ASSERT_TRUE(info.waitForFinished(30000));
  // Output that is not JSON yields an empty object, so the comparisons below fail on empty
  // strings.
  const QJsonObject metadata = QJsonDocument::fromJson(info.readAllStandardOutput()).object();
  EXPECT_EQ(metadata.value("IID").toString().toStdString(), GetParam().target);
  EXPECT_EQ(metadata.value("className").toString().toStdString(), std::string(GetParam().target) + "_Activator");
}

TEST_P(ResultViewPluginFrameTest, ManifestAndPluginXmlDescribeThePluginAndItsView)
{
  ctkPluginFramework framework;
  // These are the two plug-ins the manifest requires; they are announced before the install so
  // that the requirement can be met.
  framework.addBuiltInPlugin("org.vrex.gui.qt.common");
  framework.addBuiltInPlugin("org.vrex.gui.qt.datamanager");
  const QSharedPointer<ctkPlugin> plugin = framework.installPlugin(file);
  ASSERT_TRUE(plugin) << framework.problems().join("\n").toStdString();
  EXPECT_EQ(plugin->getSymbolicName().toStdString(), GetParam().symbolicName);

  const QHash<QString, QString> manifest = ParseManifest(ReadResource(resourceRoot + "META-INF/MANIFEST.MF"));
  EXPECT_EQ(manifest.value("Plugin-SymbolicName").toStdString(), GetParam().symbolicName);
  EXPECT_EQ(manifest.value("Plugin-Name").toStdString(), GetParam().pluginName);
  EXPECT_EQ(manifest.value("Plugin-Version"), "0.1");
  EXPECT_EQ(manifest.value("Require-Plugin"), "org.vrex.gui.qt.common,org.vrex.gui.qt.datamanager");
  EXPECT_FALSE(manifest.value("Plugin-Vendor").isEmpty());
  EXPECT_FALSE(manifest.value("Plugin-ContactAddress").isEmpty());
  EXPECT_FALSE(manifest.contains("Plugin-ActivationPolicy"));
  // The six headers checked above are the whole manifest: any additional key fails here.
  EXPECT_EQ(manifest.size(), 6);

  QXmlStreamReader xml(ReadResource(resourceRoot + "plugin.xml"));
  ASSERT_TRUE(xml.readNextStartElement());
  EXPECT_EQ(xml.name(), QLatin1String("plugin"));
  int extensions = 0, views = 0;
  QXmlStreamAttributes view;
  // Each call moves to the next child element and returns false at the parent's end tag, so the
  // outer loop walks the extensions and the inner one the views.
  while (xml.readNextStartElement())
  {
    ASSERT_EQ(xml.name(), QLatin1String("extension"));
    EXPECT_EQ(xml.attributes().value("point"), QLatin1String("org.orvane.ui.views"));
    ++extensions;
    while (xml.readNextStartElement())
    {
      EXPECT_EQ(xml.name(), QLatin1String("view"));
      // A later view would overwrite these attributes; the assertion on the count below makes sure
      // they belong to the only one.
      view = xml.attributes();
      ++views;
      // Moves past the view's end tag. Without it the next call would meet that tag, return false
      // and end the inner loop before any further view.
      xml.skipCurrentElement();
    }
  }
  // Malformed XML ends the loops just as a regular end tag does, so the error state has to be
  // asked for separately.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(extensions, 1);
  ASSERT_EQ(views, 1);
  EXPECT_EQ(view.value("id").toString().toStdString(), GetParam().viewId);
  EXPECT_EQ(view.value("name").toString().toStdString(), GetParam().viewName);
  EXPECT_EQ(view.value("class").toString().toStdString(), GetParam().viewClass);
  EXPECT_EQ(view.value("category"), QLatin1String("Registration"));
  EXPECT_EQ(view.value("icon").toString().toStdString(), GetParam().icon);
  EXPECT_TRUE(QFile::exists(resourceRoot + GetParam().icon)) << "the icon lies where plugin.xml points";
  EXPECT_TRUE(QFile::exists(resourceRoot + "resources/" + GetParam().target + ".qch"));
}

TEST_P(ResultViewPluginFrameTest, ActivatorRegistersTheViewClassAndKeepsTheContextWhileRunning)
{
  const PluginRow& row = GetParam();
  ctkPluginFramework framework;
  framework.addBuiltInPlugin("org.vrex.gui.qt.common");
  framework.addBuiltInPlugin("org.vrex.gui.qt.datamanager");
  ASSERT_TRUE(framework.installPlugin(file)) << framework.problems().join("\n").toStdString();
  // Whatever an earlier case registered: only this start may register it now.
  orvane::ExtensionType::unregisterType(row.viewClass);
  EXPECT_EQ(row.getContext(), nullptr) << "before start";

  ASSERT_TRUE(framework.startAll()) << framework.problems().join("\n").toStdString();
  EXPECT_EQ(framework.getPlugin(row.symbolicName)->getState(), ctkPlugin::ACTIVE);
  EXPECT_NE(row.getContext(), nullptr);
  ASSERT_TRUE(orvane::ExtensionType::isRegistered(row.viewClass)) << "the class attribute of plugin.xml";

  // Creates the view from its class name alone, the string plugin.xml gives, so a registration
  // under a different name would be noticed.
  QObject* view = orvane::ExtensionType::construct(row.viewClass);
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->metaObject()->className(), row.viewClass);
  EXPECT_TRUE(view->inherits("QvrexAbstractView"));
  orvane::ExtensionType::destroy(view);
  // The delete function must also accept null.
  row.deleteHelper(nullptr);

  // The single activator of the process, through Qt's plug-in entry.
  QPluginLoader loader(file), other(file);
  // Qt keeps one root object per plug-in library, so repeated calls and a second loader for the
  // same file must return the same pointer. It belongs to the library and is not deleted here.
  QObject* instance = loader.instance();
  ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
  EXPECT_EQ(instance, loader.instance());
  EXPECT_EQ(instance, other.instance());
  EXPECT_NE(qobject_cast<ctkPluginActivator*>(instance), nullptr);
  // The cast by string has to answer to the class name, to the interface identifier and, below, to
  // the activator's own name.
  EXPECT_NE(instance->qt_metacast("ctkPluginActivator"), nullptr);
  EXPECT_NE(instance->qt_metacast("org.commontk.pluginfw.pluginactivator"), nullptr);
  EXPECT_NE(instance->qt_metacast((std::string(row.target) + "_Activator").c_str()), nullptr);

  // Stopping clears the context but not the view's registration, which is why the test removes the
  // registration before it starts the framework.
  framework.stopAll();
  EXPECT_EQ(row.getContext(), nullptr) << "after stop";
  EXPECT_TRUE(orvane::ExtensionType::isRegistered(row.viewClass)) << "stop leaves the view registered";
}

TEST_P(ResultViewPluginFrameTest, UserManualIsAHelpFileWithTheViewPageAsKeyword)
{
  const PluginRow& row = GetParam();
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  const QString qch = directory.filePath(QString(row.target) + ".qch");
  // The help file is an SQLite database, which the help engine and the SQL driver open from disk;
  // they cannot read it inside the Qt resources, hence the copy.
  ASSERT_TRUE(QFile::copy(resourceRoot + "resources/" + row.target + ".qch", qch));
  // A file copied out of the resources is read-only, as resources are; the owner gets write access
  // back.
  QFile::setPermissions(qch, QFile::ReadOwner | QFile::WriteOwner);

  EXPECT_EQ(QHelpEngineCore::namespaceName(qch).toStdString(), row.symbolicName);
  QHelpEngineCore engine(directory.filePath("collection.qhc"));
  engine.setUsesFilterEngine(true);
  ASSERT_TRUE(engine.setupData()) << engine.error().toStdString();
  ASSERT_TRUE(engine.registerDocumentation(qch)) << engine.error().toStdString();

  // The page is named after the view id: "org.vrex.views.coregis.mapper" becomes
  // "org_vrex_views_coregis_mapper.html".
  const QString page = QString(row.viewId).replace('.', '_') + ".html";
  // Help addresses consist of the namespace, here the symbolic name, and the virtual folder
  // "bundle", which is checked in the database below.
  const QString base = QString("qthelp://%1/bundle/").arg(row.symbolicName);
  const QList<QHelpLink> links = engine.documentsForKeyword(row.manualTitle);
  ASSERT_EQ(links.size(), 1);
  EXPECT_EQ(links.front().url.toString(), base + page);
  EXPECT_EQ(links.front().title.toStdString(), row.manualTitle);
  EXPECT_TRUE(engine.fileData(QUrl(base + "index.html")).contains(page.toUtf8())) << "the contents root links the page";
  EXPECT_TRUE(engine.fileData(QUrl(base + page)).contains(QByteArray("<title>") + row.manualTitle + "</title>"));

  // Filter attributes and the keyword list, from the help database itself.
  {
    // The connection and its queries live in this block so that they are gone before
    // removeDatabase, which warns about a connection still in use.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "frameTestQch");
    db.setDatabaseName(qch);
    ASSERT_TRUE(db.open());
    QSqlQuery attributes("SELECT Name FROM FilterAttributeTable", db);
    QStringList names;
    while (attributes.next())
      names << attributes.value(0).toString();
    EXPECT_EQ(names, QStringList{ "doxygen" });
    QSqlQuery keywords("SELECT Name FROM IndexTable", db);
    QStringList indexed;
    while (keywords.next())
      indexed << keywords.value(0).toString();
    // Exactly one keyword is allowed, so a heading or symbol that slips into the index fails the
    // test.
    EXPECT_EQ(indexed, QStringList{ row.manualTitle });
    QSqlQuery folder("SELECT Name FROM FolderTable", db);
    ASSERT_TRUE(folder.next());
    EXPECT_EQ(folder.value(0).toString(), "bundle");
  }
  QSqlDatabase::removeDatabase("frameTestQch");
}

INSTANTIATE_TEST_SUITE_P(ResultViewPlugins, ResultViewPluginFrameTest, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<PluginRow>& info)
                         {
                           // The part after the last underscore names the case:
                           // "org_vrex_gui_qt_coregis_mapper" gives "mapper". googletest wants
                           // unique names without dots, so symbolicName would not do.
                           std::string name = info.param.target;
                           return name.substr(name.rfind('_') + 1);
                         });
