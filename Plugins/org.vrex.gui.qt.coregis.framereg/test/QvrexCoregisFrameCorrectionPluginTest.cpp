// The plug-in frame of the frame correction view as the workbench reads it:
// the embedded manifest, plugin.xml, the activator's Qt plug-in metadata,
// the help collection, and the view class registered under plugin.xml's name.
#include "CoregisViewPluginTestSupport.h"

namespace
{
const coregistest::ViewPluginFrame Frame = { "org.vrex.gui.qt.coregis.framereg",
                                             "Coregis Frame Correction",
                                             "0.1",
                                             "org.vrex.views.coregis.framereg",
                                             "QvrexCoregisFrameCorrection",
                                             "org_vrex_gui_qt_coregis_framereg_Activator",
                                             FRAMEREG_LIBRARY };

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
  coregistest::ExpectManifest(harness, Frame);
}

TEST_F(QvrexCoregisFrameCorrectionPluginTest, PluginXmlNamesTheViewTheActivatorRegistered)
{
  coregistest::ExpectViewContribution(Frame);
}

TEST_F(QvrexCoregisFrameCorrectionPluginTest, QtPluginInfoReadsTheActivator)
{
  coregistest::ExpectActivatorMetaData(Frame);
}

TEST_F(QvrexCoregisFrameCorrectionPluginTest, HelpCollectionIsAmongTheResources)
{
  coregistest::ExpectHelpCollection(Frame);
}
} // namespace
