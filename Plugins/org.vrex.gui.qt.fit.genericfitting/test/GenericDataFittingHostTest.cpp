// The view in the real workbench program under the virtual display: a 3D+t
// series fused from three copies of the Colin27 head by the fusion program,
// the view opened from the command line, its widgets read back from the
// widget dump and its dock from the screenshot.
#include "crgTestSupport.h"
#include "vrexFittingViewHostRun.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(GenericDataFittingHost, TheViewOpensOnAFusedSeriesInTheRealProgram)
{
  const char* const head = "/usr/share/mricron/templates/ch2.nii.gz";
  if (!std::filesystem::exists(head))
    GTEST_SKIP() << "mricron-data is not installed";
  const std::string directory = crg::testing::testWorkingDirectory();
  const std::string series = directory + "/fused.nrrd";
  const auto fuse =
    vrex::testing::RunProgram(FUSE_PROGRAM, { "-i", head, head, head, "-t", "0", "1000", "2000", "3000", "-o", series });
  ASSERT_EQ(fuse.exitCode, 0) << fuse.out << fuse.err;

  const auto list = vrex::testing::RunProgram(WORKBENCH_PROGRAM, { "--list-plugins" });
  ASSERT_EQ(list.exitCode, 0) << list.out << list.err;
  EXPECT_TRUE(vrex::testing::ListsPluginActive(list.out, "org.vrex.gui.qt.fit.genericfitting")) << list.out;

  const auto facts =
    vrex::testing::RunFittingViewInHost(WORKBENCH_PROGRAM, "org.vrex.views.fit.genericfitting", series, directory);
  EXPECT_EQ(facts.selector, "fused") << "the selector took the loaded series on its own";
  EXPECT_EQ(facts.combo, "0 No model selected");
  EXPECT_EQ(facts.start, "False Start Modelling");
  EXPECT_TRUE(facts.dockInPicture);
  EXPECT_TRUE(facts.dockShowsSomething) << "the dock's crop is not uniform";
}
