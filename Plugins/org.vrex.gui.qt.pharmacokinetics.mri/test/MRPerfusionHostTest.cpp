// The view in the real workbench program under the virtual display: a
// synthetic DCE series written as NRRD with its time bounds, the view opened
// from the command line, its widgets read back from the widget dump and its
// dock from the screenshot; the concentration plug-in it requires is active
// beside it.
#include "crgTestSupport.h"
#include "vrexFittingViewHostRun.h"

#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkNrrdImageIO.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// 16 x 16 x 4 double voxels, 60 frames of 1 s; the signal rises after a
// bolus at 3 s over a baseline that varies across the slab.
std::string WriteDCESeries(const std::string& directory)
{
  using Series = itk::Image<double, 4>;
  auto series = Series::New();
  series->SetRegions(Series::SizeType{ { 16, 16, 4, 60 } });
  Series::SpacingType spacing;
  spacing[0] = 2.0, spacing[1] = 2.0, spacing[2] = 4.0, spacing[3] = 1000.0;
  series->SetSpacing(spacing);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    const double t = static_cast<double>(i[3]);
    const double enhancement = t > 3.0 ? 0.5 * (1.0 - std::exp(-(t - 3.0) / 5.0)) : 0.0;
    it.Set((80.0 + 5.0 * i[0] + 3.0 * i[1]) * (1.0 + enhancement));
  }
  const std::string path = directory + "/DCE.nrrd";
  auto writer = itk::ImageFileWriter<Series>::New();
  writer->SetImageIO(itk::NrrdImageIO::New());
  writer->SetInput(series);
  writer->SetFileName(path);
  writer->Update();
  return path;
}
} // namespace

TEST(MRPerfusionHost, TheViewOpensOnADCESeriesInTheRealProgram)
{
  const std::string directory = crg::testing::testWorkingDirectory();
  const std::string series = WriteDCESeries(directory);

  const auto list = vrex::testing::RunProgram(WORKBENCH_PROGRAM, { "--list-plugins" });
  ASSERT_EQ(list.exitCode, 0) << list.out << list.err;
  EXPECT_TRUE(vrex::testing::ListsPluginActive(list.out, "org.vrex.gui.qt.pharmacokinetics.concentration.mri"))
    << list.out;
  EXPECT_TRUE(vrex::testing::ListsPluginActive(list.out, "org.vrex.gui.qt.pharmacokinetics.mri")) << list.out;

  vrex::testing::ExpectIdleViewOnSeries(
    vrex::testing::RunFittingViewInHost(WORKBENCH_PROGRAM, "org.vrex.views.pharmacokinetics.mri", series, directory),
    "DCE");
}
