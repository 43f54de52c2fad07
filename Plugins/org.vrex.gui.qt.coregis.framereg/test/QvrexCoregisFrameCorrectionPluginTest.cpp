// The plug-in frame of the frame correction view as the workbench reads it:
// the embedded manifest, plugin.xml, the activator's Qt plug-in metadata,
// the help collection, and the view class registered under plugin.xml's name.
#include "CoregisPluginTestSupport.h"

#include <ctkPluginFramework.h>
#include <orvaneExtensionType.h>
#include <orvaneQtViewPart.h>
#include <vrexWorkbenchHarness.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

namespace
{
const QString SymbolicName = "org.vrex.gui.qt.coregis.framereg";
const QString ViewId = "org.vrex.views.coregis.framereg";

class QvrexCoregisFrameCorrectionPluginTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    for (const QString library : { CORE_HELPER_LIBRARY, FRAMEREG_LIBRARY })
      ASSERT_TRUE(harness.LoadPlugin(library)) << harness.Problems().join("\n").toStdString();
  }

  vrex::testing::WorkbenchHarness harness;
};

TEST_F(QvrexCoregisFrameCorrectionPluginTest, ManifestHoldsTheKeysTheFrameworkReads)
{
  const std::map<QString, QString> manifest = coregistest::ReadManifest(SymbolicName);
  const std::map<QString, QString> expected = {
    { "Plugin-SymbolicName", SymbolicName },
    { "Plugin-Name", "Coregis Frame Correction" },
    { "Require-Plugin", "org.vrex.gui.qt.common,org.vrex.gui.qt.datamanager,org.vrex.coregis.core.helper" },
    { "Plugin-Version", "0.1" },
  };
  for (const auto& entry : expected)
  {
    ASSERT_TRUE(manifest.count(entry.first)) << entry.first.toStdString();
    EXPECT_EQ(entry.second, manifest.at(entry.first)) << entry.first.toStdString();
  }
  for (const QString key : { "Plugin-Vendor", "Plugin-ContactAddress" })
    EXPECT_FALSE(manifest.count(key) == 0 || manifest.at(key).isEmpty()) << key.toStdString();
  EXPECT_EQ(0u, manifest.count("Plugin-ActivationPolicy"));

  const QSharedPointer<ctkPlugin> plugin = harness.GetFramework()->getPlugin(SymbolicName);
  ASSERT_TRUE(plugin);
  EXPECT_EQ(ctkPlugin::ACTIVE, plugin->getState());
  EXPECT_EQ("0.1", plugin->getHeaders().value("Plugin-Version"));
}

TEST_F(QvrexCoregisFrameCorrectionPluginTest, PluginXmlNamesTheViewTheActivatorRegistered)
{
  QString error;
  const auto views = coregistest::ReadContributions(SymbolicName, "org.orvane.ui.views", "view", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_EQ(1u, views.size());
  const coregistest::Attributes expected = { { "id", ViewId },
                                             { "name", "Coregis Frame Correction" },
                                             { "class", "QvrexCoregisFrameCorrection" },
                                             { "category", "Registration" },
                                             { "icon", "resources/icon.svg" } };
  EXPECT_EQ(expected, views[0]);

  ASSERT_TRUE(orvane::ExtensionType::isRegistered(views[0].at("class")));
  QObject* object = orvane::ExtensionType::construct(views[0].at("class"));
  ASSERT_TRUE(object);
  EXPECT_EQ(views[0].at("class"), object->metaObject()->className());
  EXPECT_TRUE(dynamic_cast<orvane::QtViewPart*>(object));
  orvane::ExtensionType::destroy(object);

  // The icon: a drawable SVG on a 128 by 128 view box.
  QFile svg(":/" + SymbolicName + "/" + views[0].at("icon"));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&svg);
  while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("svg")))
    ;
  EXPECT_EQ("0 0 128 128", xml.attributes().value("viewBox").toString());
  const QImage icon(":/" + SymbolicName + "/" + views[0].at("icon"));
  EXPECT_FALSE(icon.isNull());
}

TEST_F(QvrexCoregisFrameCorrectionPluginTest, QtPluginInfoReadsTheActivator)
{
  const QJsonObject metaData = coregistest::ReadQtPluginMetaData(FRAMEREG_LIBRARY);
  ASSERT_FALSE(metaData.isEmpty()) << "qtplugininfo answered";
  EXPECT_EQ("org_vrex_gui_qt_coregis_framereg_Activator", metaData.value("className").toString());
  EXPECT_EQ("org.commontk.pluginfw.pluginactivator", metaData.value("IID").toString());
}

TEST_F(QvrexCoregisFrameCorrectionPluginTest, HelpCollectionIsAmongTheResources)
{
  QFile help(":/" + SymbolicName + "/resources/org_vrex_gui_qt_coregis_framereg.qch");
  ASSERT_TRUE(help.open(QIODevice::ReadOnly)) << "qhelpgenerator built the collection";
  const QByteArray content = help.readAll();
  EXPECT_TRUE(content.startsWith("SQLite format 3")) << "a compressed help file";
  EXPECT_TRUE(content.contains("org.vrex.gui.qt.coregis.framereg")) << "its namespace";
}
} // namespace
