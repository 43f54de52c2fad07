// The view in the real workbench program under the virtual display: a 3D+t
// series fused from three copies of the Colin27 head by the fusion program,
// the view opened from the command line, its widgets read back from the
// widget dump and its dock from the screenshot; the concentration plug-in it
// requires is active beside it.
#include "crgTestSupport.h"
#include "vrexFittingViewHostRun.h"

#include <gtest/gtest.h>

TEST(MRPerfusionHost, TheViewOpensOnAFusedSeriesInTheRealProgram)
{
  const std::string directory = crg::testing::testWorkingDirectory();
  const std::string series = vrex::testing::FuseHeadSeries(FUSE_PROGRAM, directory);
  if (series.empty())
    GTEST_SKIP() << "mricron-data is not installed";

  const auto list = vrex::testing::RunProgram(WORKBENCH_PROGRAM, { "--list-plugins" });
  ASSERT_EQ(list.exitCode, 0) << list.out << list.err;
  EXPECT_TRUE(vrex::testing::ListsPluginActive(list.out, "org.vrex.gui.qt.pharmacokinetics.concentration.mri"))
    << list.out;
  EXPECT_TRUE(vrex::testing::ListsPluginActive(list.out, "org.vrex.gui.qt.pharmacokinetics.mri")) << list.out;

  vrex::testing::ExpectIdleViewOnFusedSeries(
    vrex::testing::RunFittingViewInHost(WORKBENCH_PROGRAM, "org.vrex.views.pharmacokinetics.mri", series, directory));
}
