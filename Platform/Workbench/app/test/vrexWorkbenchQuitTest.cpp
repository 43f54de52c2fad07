// File > Quit (or the main window's close button) while a long fit runs in
// the real program, as a new user does it: a DCE series of 128 x 128 x 16
// voxels and 60 frames with an arterial mask given as a segmentation, the
// DCE view fitting the two compartment exchange model, then Quit. The
// question names the fit, "Go back" keeps the program and the fit running,
// "Stop and quit" stops the fit between voxels (before the program's limit
// for work that cannot stop), logs that, ends the process within a few
// seconds with exit code 0, and the layout of the run is kept.
#include "crgTestSupport.h"
#include "vrexStoredPreference.h"
#include "vrexWorkbenchRunSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkNrrdImageIO.h>

#include <cmath>
#include <ostream>
#include <string>

namespace
{
const char* const PerfusionView = "org.vrex.views.pharmacokinetics.mri";
const char* const QuitDriverView = "org.vrex.test.driver.views.driver";

// Signal of 128 x 128 x 16 voxels over 60 frames of 5 s: a baseline of 100
// that rises after a bolus at 20 s, more inside the artery (x and y from 60
// to 67, every slice).
bool InArtery(const itk::Index<4>& i)
{
  return i[0] >= 60 && i[0] < 68 && i[1] >= 60 && i[1] < 68;
}

std::string WriteLongSeries(const std::string& directory)
{
  using Series = itk::Image<float, 4>;
  auto series = Series::New();
  series->SetRegions(Series::SizeType{ { 128, 128, 16, 60 } });
  Series::SpacingType spacing;
  spacing[0] = 2.0, spacing[1] = 2.0, spacing[2] = 4.0, spacing[3] = 5000.0;
  series->SetSpacing(spacing);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    const double t = 5.0 * static_cast<double>(i[3]) - 20.0;
    const double rise = t > 0.0 ? (InArtery(i) ? 4.0 * t / 10.0 * std::exp(1.0 - t / 10.0) + 0.5
                                               : (0.2 + 0.002 * i[0]) * (1.0 - std::exp(-t / 60.0)))
                                : 0.0;
    it.Set(static_cast<float>(100.0 * (1.0 + rise)));
  }
  const std::string path = directory + "/long-dce.nrrd";
  auto writer = itk::ImageFileWriter<Series>::New();
  writer->SetImageIO(itk::NrrdImageIO::New());
  writer->SetInput(series);
  writer->SetFileName(path);
  writer->Update();
  return path;
}

std::string WriteArteryMask(const std::string& directory)
{
  using Mask = itk::Image<unsigned char, 3>;
  auto mask = Mask::New();
  mask->SetRegions(Mask::SizeType{ { 128, 128, 16 } });
  Mask::SpacingType spacing;
  spacing[0] = 2.0, spacing[1] = 2.0, spacing[2] = 4.0;
  mask->SetSpacing(spacing);
  mask->Allocate(true);
  for (itk::ImageRegionIteratorWithIndex<Mask> it(mask, mask->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    it.Set(InArtery({ { i[0], i[1], i[2], 0 } }) ? 1 : 0);
  }
  const std::string path = directory + "/long-artery.nii.gz";
  auto writer = itk::ImageFileWriter<Mask>::New();
  writer->SetInput(mask);
  writer->SetFileName(path);
  writer->Update();
  return path;
}
struct QuitWay
{
  const char* name;
  const char* step;
};

void PrintTo(const QuitWay& way, std::ostream* out)
{
  *out << way.name;
}

class VrexWorkbenchQuitWhileWorking : public ::testing::TestWithParam<QuitWay>
{
};
} // namespace

TEST_P(VrexWorkbenchQuitWhileWorking, DuringALongFitStopsItBetweenVoxelsAndEndsTheProgramAtOnce)
{
  const std::string directory = crg::testing::testWorkingDirectory();
  const QString series = QString::fromStdString(WriteLongSeries(directory));
  const QString mask = QString::fromStdString(WriteArteryMask(directory));
  const QString preferences = QString::fromStdString(directory) + "/quit-fit-preferences.xml";

  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  environment.insert("VREX_TEST_DRIVER_STEPS", QString("choose comboModel Two Compartment Exchange Model;"
                                                       " click btnModelling; wait-text infoBox Progress.; %1;"
                                                       " press Stop and quit")
                                                 .arg(GetParam().step));
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(VREX_WORKBENCH_PROGRAM,
                { "--plugin-path", PRODUCT_PLUGIN_DIR, "--plugin-path", DRIVER_PLUGIN_DIR, "--preferences", preferences,
                  "--no-intro", "--open-view", QuitDriverView, "--open-view", PerfusionView, series, "--segmentation",
                  mask });
  ASSERT_TRUE(process.waitForStarted(10000));

  // The output up to the answer, then the time from the answer to the end.
  const QString answered = "driver: press Stop and quit: ok";
  const vrex::hosttest::ProcessEnd run = vrex::hosttest::RunToLineThenEnd(process, answered);
  const QString& output = run.output;
  const bool ended = run.ended;
  const qint64 endMs = run.endMs;
  ASSERT_TRUE(output.contains(answered)) << output.toStdString();
  EXPECT_FALSE(output.contains(": failed:")) << output.toStdString();
  // The question named the fit that ran.
  EXPECT_TRUE(output.contains("driver: dialog: This work is still running:\n- the fit \"Two Compartment Exchange Model"))
    << output.toStdString();
  ASSERT_TRUE(ended) << output.toStdString();
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
  std::printf("the program ended %lld ms after Stop and quit\n", static_cast<long long>(endMs));
  EXPECT_LT(endMs, 2500) << "the fit did not stop between voxels" << output.toStdString();
  // The fit stopped between voxels, well before the three seconds after which the program leaves running work
  // behind, and the log says that it was stopped and kept nothing (no promise of results to come).
  EXPECT_FALSE(output.contains("the program ends with work still running")) << output.toStdString();
  EXPECT_TRUE(output.contains("was stopped between voxels because the program quits; nothing of it was stored."))
    << output.toStdString();
  EXPECT_FALSE(output.contains("The fit goes on")) << output.toStdString();
  // The layout was recorded as at any quit.
  EXPECT_TRUE(vrex::hosttest::StoredWorkbenchState(preferences, "openViews").contains(PerfusionView));
}

INSTANTIATE_TEST_SUITE_P(Ways, VrexWorkbenchQuitWhileWorking,
                         ::testing::Values(QuitWay{ "FileQuit", "trigger quit" },
                                           QuitWay{ "TheWindowsCloseButton", "close-window" },
                                           QuitWay{ "GoBackFirst", "trigger quit; press Go back; settle; trigger quit" }),
                         [](const ::testing::TestParamInfo<QuitWay>& info) { return std::string(info.param.name); });
