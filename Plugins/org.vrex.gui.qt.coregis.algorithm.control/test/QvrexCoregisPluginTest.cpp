// The plug-in frame of the algorithm control view as the workbench reads it:
// the embedded manifest, plugin.xml, the activator's Qt plug-in metadata,
// the help collection, and the view class registered under plugin.xml's name.
#include "CoregisViewPluginTestSupport.h"

namespace
{
const coregistest::ViewPluginFrame Frame = { "org.vrex.gui.qt.coregis.algorithm.control",
                                             "Coregis Algorithm Control",
                                             "0.2",
                                             "org.vrex.views.coregis.algorithm.control",
                                             "QvrexCoregis",
                                             "org_vrex_gui_qt_coregis_algorithmcontrol_Activator",
                                             CONTROL_LIBRARY };

class QvrexCoregisPluginTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    for (const QString library : { CORE_HELPER_LIBRARY, CONTROL_LIBRARY })
      ASSERT_TRUE(harness.LoadPlugin(library)) << harness.Problems().join("\n").toStdString();
  }

  vrex::testing::WorkbenchHarness harness;
};

TEST_F(QvrexCoregisPluginTest, ManifestHoldsTheKeysTheFrameworkReads)
{
  coregistest::ExpectManifest(harness, Frame);
}

TEST_F(QvrexCoregisPluginTest, PluginXmlNamesTheViewTheActivatorRegistered)
{
  coregistest::ExpectViewContribution(Frame);
}

TEST_F(QvrexCoregisPluginTest, QtPluginInfoReadsTheActivator)
{
  coregistest::ExpectActivatorMetaData(Frame);
}

TEST_F(QvrexCoregisPluginTest, HelpCollectionIsAmongTheResources)
{
  coregistest::ExpectHelpCollection(Frame);
}
} // namespace
