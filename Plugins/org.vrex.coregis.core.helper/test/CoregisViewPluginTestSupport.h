/*
 * Compares one view plug-in with a ViewPluginFrame, the expected names and paths that its four
 * check functions take as input. The functions do not depend on each other's results, but the
 * manifest and view checks need the plug-in started in a harness first: one looks for its active
 * state, the other for the view class in the extension registry. The metadata check works on the
 * library file by its path. A fatal assertion leaves only the function it stands in, so the
 * calling test goes on to its next check.
 */
#ifndef COREGISVIEWPLUGINTESTSUPPORT_H
#define COREGISVIEWPLUGINTESTSUPPORT_H

// The frame of a plug-in that contributes one view, checked as the workbench
// reads it: the embedded manifest (and the framework's headers of the
// started plug-in), the view element of plugin.xml, the class registered by
// the activator under plugin.xml's class name, the icon (a drawable SVG on a
// 128 by 128 view box), the activator's Qt plug-in metadata and the help
// collection among the resources.

#include <vrexViewTestSupport.h>

#include <ctkPluginFramework.h>
#include <orvaneExtensionType.h>
#include <orvaneQtViewPart.h>
#include <vrexWorkbenchHarness.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

namespace coregistest
{
// The symbolic name does double duty: it finds the plug-in in the framework and begins the path of
// its resources.
struct ViewPluginFrame
{
  QString symbolicName;
  QString pluginName; // also the view's name
  QString version;
  QString viewId;
  QString viewClass;
  QString activatorClass;
  QString library;
};

inline void ExpectManifest(const vrex::testing::WorkbenchHarness& harness, const ViewPluginFrame& frame)
{
  const std::map<QString, QString> manifest = vrex::testing::ReadManifest(frame.symbolicName);
  const std::map<QString, QString> expected = {
    { "Plugin-SymbolicName", frame.symbolicName },
    { "Plugin-Name", frame.pluginName },
    { "Require-Plugin", "org.vrex.gui.qt.common,org.vrex.gui.qt.datamanager,org.vrex.coregis.core.helper" },
    { "Plugin-Version", frame.version },
  };
  for (const auto& entry : expected)
  {
    ASSERT_TRUE(manifest.count(entry.first)) << entry.first.toStdString();
    EXPECT_EQ(entry.second, manifest.at(entry.first)) << entry.first.toStdString();
  }
  // The count is tested first, so at() is not reached for a missing key, where it would throw.
  for (const QString key : { "Plugin-Vendor", "Plugin-ContactAddress" })
    EXPECT_FALSE(manifest.count(key) == 0 || manifest.at(key).isEmpty()) << key.toStdString();
  // A view plug-in must not name an activation policy, in contrast to the core helper with its
  // "eager".
  EXPECT_EQ(0u, manifest.count("Plugin-ActivationPolicy"));

  const QSharedPointer<ctkPlugin> plugin = harness.GetFramework()->getPlugin(frame.symbolicName);
  ASSERT_TRUE(plugin);
  EXPECT_EQ(ctkPlugin::ACTIVE, plugin->getState());
  EXPECT_EQ(frame.version, plugin->getHeaders().value("Plugin-Version"));
}

inline void ExpectViewContribution(const ViewPluginFrame& frame)
{
  QString error;
  const auto views = vrex::testing::ReadContributions(frame.symbolicName, "org.orvane.ui.views", "view", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_EQ(1u, views.size());
  const vrex::testing::Attributes expected = { { "id", frame.viewId },
                                { "name", frame.pluginName },
                                { "class", frame.viewClass },
                                { "category", "Registration" },
                                { "icon", "resources/icon.svg" } };
  EXPECT_EQ(expected, views[0]);

  ASSERT_TRUE(orvane::ExtensionType::isRegistered(views[0].at("class")));
  // The view is built by name, as plugin.xml gives it, and has to go back through destroy.
  QObject* object = orvane::ExtensionType::construct(views[0].at("class"));
  ASSERT_TRUE(object);
  EXPECT_EQ(views[0].at("class"), object->metaObject()->className());
  EXPECT_TRUE(dynamic_cast<orvane::QtViewPart*>(object));
  orvane::ExtensionType::destroy(object);

  const QString iconPath = ":/" + frame.symbolicName + "/" + views[0].at("icon");
  QFile svg(iconPath);
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&svg);
  // Stops at the first svg start element, so that the attributes read next are those of that
  // element; a file without one ends the loop through atEnd.
  while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("svg")))
    ;
  EXPECT_EQ("0 0 128 128", xml.attributes().value("viewBox").toString());
  EXPECT_FALSE(QImage(iconPath).isNull()) << "the icon is a drawable SVG among the resources";
}

inline void ExpectActivatorMetaData(const ViewPluginFrame& frame)
{
  const QJsonObject metaData = vrex::testing::ReadQtPluginMetaData(frame.library);
  // An empty object means the tool gave no usable answer, which is reported apart from wrong
  // values.
  ASSERT_FALSE(metaData.isEmpty()) << "qtplugininfo answered";
  EXPECT_EQ(frame.activatorClass, metaData.value("className").toString());
  EXPECT_EQ("org.commontk.pluginfw.pluginactivator", metaData.value("IID").toString());
}

inline void ExpectHelpCollection(const ViewPluginFrame& frame)
{
  QString target = frame.symbolicName;
  // Only the file name changes its dots: for "a.b.c" the path is ":/a.b.c/resources/a_b_c.qch".
  target.replace('.', '_');
  QFile help(":/" + frame.symbolicName + "/resources/" + target + ".qch");
  ASSERT_TRUE(help.open(QIODevice::ReadOnly)) << "qhelpgenerator built the collection";
  const QByteArray content = help.readAll();
  // A compiled help file is an SQLite database and starts with this signature; the namespace is
  // then searched for in the raw bytes.
  EXPECT_TRUE(content.startsWith("SQLite format 3")) << "a compressed help file";
  EXPECT_TRUE(content.contains(frame.symbolicName.toUtf8())) << "its namespace";
}
} // namespace coregistest

#endif
