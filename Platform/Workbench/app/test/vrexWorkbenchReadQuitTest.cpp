// Quit while a file of the command line reads in the real program, whose
// reader process never answers (the test's inflate stalls it): File > Quit,
// the window's close button and Ctrl+Q (into the main window, and into the
// "Reading" dialog in front) each end the read and the program within a
// second, with exit code 0 and no reader process left; so does a Quit at
// the end of a large read. An image of the command line removed from the
// Data Manager is freed.
#include "vrexStalledReader.h"
#include "crgAddressSpaceLimit.h"
#include "crgTestSupport.h"
#include "vrexPythonTestSupport.h"
#include "vrexWorkbenchRunSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include <csignal>

namespace
{
namespace fs = std::filesystem;

const char* const ReadQuitDriverView = "org.vrex.test.driver.views.driver";

struct ReadQuitWay
{
  const char* name;
  const char* step;
};

void PrintTo(const ReadQuitWay& way, std::ostream* out)
{
  *out << way.name;
}

// Whether process pid runs (a zombie does not).
bool ProcessRuns(pid_t pid)
{
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

// Starts the workbench with the test driver's view, its steps and the file;
// where markers is given, with the test's stall shim in its readers.
void StartWithDriver(QProcess& process, const std::string& directory, const QString& steps, const std::string& file,
                     const fs::path& markers = fs::path())
{
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  if (!markers.empty())
  {
    environment.insert("LD_PRELOAD", VREX_WORKBENCH_STALL_SHIM);
    environment.insert("VREX_READER_TEST_MARKERS", QString::fromStdString(markers.string()));
  }
  environment.insert("VREX_TEST_DRIVER_STEPS", steps);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(VREX_WORKBENCH_PROGRAM, { "--plugin-path", DRIVER_PLUGIN_DIR, "--preferences",
                                          QString::fromStdString(directory + "/preferences.xml"), "--no-intro",
                                          "--open-view", ReadQuitDriverView, QString::fromStdString(file) });
}

class VrexWorkbenchQuitWhileReading : public ::testing::TestWithParam<ReadQuitWay>
{
};
} // namespace

TEST_P(VrexWorkbenchQuitWhileReading, EndsTheReadAndTheProgramAtOnce)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  const std::string directory = crg::testing::testWorkingDirectory() + "/quit-while-reading-" + GetParam().name;
  const fs::path markers = fs::path(directory) / "markers";
  fs::create_directories(markers);
  std::error_code error;
  vrex::hosttest::ClearStalledReaders(markers);
  std::ofstream(markers / "stall") << "stall";
  const std::string file = directory + "/stalls.nii.gz";
  vrex::hosttest::WriteTestImage(file);

  QProcess process;
  // The steps come once the window has settled and the file reads, and
  // say that it still reads.
  StartWithDriver(process, directory, QString("while-reading; wait-reading; report-reading; %1").arg(GetParam().step),
                  file, markers);
  ASSERT_TRUE(process.waitForStarted(10000));

  const QString quit = QString("driver: %1: ok").arg(GetParam().step);
  const vrex::hosttest::ProcessEnd run = vrex::hosttest::RunToLineThenEnd(process, quit, 60000);
  const QString& output = run.output;
  const bool ended = run.ended;
  const qint64 endMs = run.endMs;
  ASSERT_TRUE(output.contains(quit)) << output.toStdString();
  ASSERT_TRUE(ended) << output.toStdString();
  // The window took the steps while the file was still being read.
  EXPECT_TRUE(output.contains("driver: reading 1\n")) << output.toStdString();
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
  std::printf("the program ended %lld ms after the quit\n", static_cast<long long>(endMs));
  EXPECT_LT(endMs, 1000) << output.toStdString();
  EXPECT_FALSE(output.contains("the program ends with work still running")) << output.toStdString();

  // The reader stalled on the file when the program quit, and is gone.
  const pid_t reader = vrex::hosttest::StalledReader(markers);
  ASSERT_GT(reader, 0) << "the reader never stalled\n" << output.toStdString();
  for (int i = 0; i < 200 && ProcessRuns(reader); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(ProcessRuns(reader)) << "the reader process " << reader << " outlived its program";
  if (ProcessRuns(reader))
    ::kill(reader, SIGKILL);
  fs::remove(markers / "stall", error);
}

INSTANTIATE_TEST_SUITE_P(Ways, VrexWorkbenchQuitWhileReading,
                         ::testing::Values(ReadQuitWay{ "FileQuit", "trigger quit" },
                                           ReadQuitWay{ "TheWindowsCloseButton", "close-window" },
                                           ReadQuitWay{ "CtrlQ", "key Ctrl+Q" },
                                           ReadQuitWay{ "CtrlQInTheReadingDialog",
                                                        "key-in org.vrex.workbench.reading Ctrl+Q" }),
                         [](const ::testing::TestParamInfo<ReadQuitWay>& info) { return std::string(info.param.name); });

// The program keeps no image of its command line beyond the data storage:
// removed from the Data Manager, its pixels are no longer mapped.
TEST(VrexWorkbenchCommandLineImages, AreFreedWhenRemovedFromTheDataManager)
{
  const std::string directory = crg::testing::testWorkingDirectory() + "/command-line-image-removed";
  fs::create_directories(directory);
  const std::string file = directory + "/freed.nii";
  vrex::hosttest::WriteTestImage(file);

  QProcess process;
  StartWithDriver(process, directory, "report-mapped; remove freed; wait-unmapped; report-mapped; trigger quit", file);
  ASSERT_TRUE(process.waitForStarted(10000));
  const vrex::hosttest::ProcessEnd run = vrex::hosttest::RunToLineThenEnd(process, "driver: trigger quit: ok", 90000);
  const std::string output = run.output.toStdString();
  ASSERT_TRUE(run.ended) << output;
  EXPECT_EQ(process.exitCode(), 0) << output;
  // Mapped while loaded (32 x 32 x 16 shorts at least), then not.
  const std::size_t first = output.find("driver: reader memory ");
  ASSERT_NE(first, std::string::npos) << output;
  EXPECT_GE(std::stoull(output.substr(first + 22)), 32u * 32u * 16u * 2u) << output;
  EXPECT_NE(output.find("driver: remove freed: ok"), std::string::npos) << output;
  EXPECT_NE(output.find("driver: wait-unmapped: ok"), std::string::npos) << output;
  EXPECT_NE(output.find("driver: reader memory 0 bytes"), std::string::npos) << output;
}

// Quit at the end of a read of 1 GiB of pixels from the command line, once
// the pixels have arrived from the reader (the image's node and its first
// level window are being made): the window answers to the quit, and the
// program ends within a second.
TEST(VrexWorkbenchLargeRead, AQuitAtItsEndEndsTheProgramWithinASecond)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  const std::string directory = crg::testing::testWorkingDirectory() + "/large-read";
  const fs::path markers = fs::path(directory) / "markers";
  fs::create_directories(markers);
  const std::string file = directory + "/large.nrrd";
  const int slices = 512;
  ASSERT_TRUE(vrex::hosttest::WriteLargeImage(file, slices));
  // The reader waits until the gaps are watched.
  std::ofstream(markers / "stall") << "stall";

  QProcess process;
  StartWithDriver(process, directory,
                  QString("while-reading; wait-reading; watch-gaps; wait-mapped %1; report-gaps; trigger quit")
                    .arg(1024ull * 1024 * slices * 2),
                  file, markers);
  ASSERT_TRUE(process.waitForStarted(10000));
  const vrex::hosttest::ProcessEnd watched = vrex::hosttest::RunToLine(process, "driver: watch-gaps: ok", 60000);
  std::error_code error;
  fs::remove(markers / "stall", error);
  ASSERT_TRUE(watched.output.contains("driver: watch-gaps: ok")) << watched.output.toStdString();
  const vrex::hosttest::ProcessEnd run = vrex::hosttest::RunToLineThenEnd(process, "driver: trigger quit: ok", 90000);
  const std::string output = (watched.output + run.output).toStdString();
  ASSERT_TRUE(run.ended) << output;
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << output;
  EXPECT_NE(output.find("driver: wait-mapped " + std::to_string(1024ull * 1024 * slices * 2) + ": ok"),
            std::string::npos)
    << output;
  std::printf("the program ended %lld ms after the quit\n", static_cast<long long>(run.endMs));
  EXPECT_LT(run.endMs, 1000) << output;
  EXPECT_EQ(output.find("the program ends with work still running"), std::string::npos) << output;
  const std::size_t gap = output.find("driver: longest gap ");
  ASSERT_NE(gap, std::string::npos) << output;
  const long long longest = std::stoll(output.substr(gap + 20));
  std::printf("the longest gap of the event loop: %lld ms\n", longest);
  EXPECT_LT(longest, 200) << output;
}

namespace
{
// A series of 70 files (pydicom's CT_small.dcm, one slice each) whose first
// file is stored plain and the rest deflated: the first file's header reads,
// the headers of the rest, scanned by several reader processes at once,
// inflate, and so stall under the test's inflate.
void WriteLongDeflatedSeries(const std::string& directory)
{
  const auto run = vrex::testing::RunPython(R"(
import sys
import pydicom
from pydicom.uid import ExplicitVRLittleEndian, DeflatedExplicitVRLittleEndian, generate_uid
source = pydicom.dcmread(pydicom.data.get_testdata_file('CT_small.dcm'))
series = generate_uid()
for k in range(70):
    ds = source.copy()
    ds.SeriesInstanceUID = series
    ds.SOPInstanceUID = generate_uid()
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.ImagePositionPatient = [0.0, 0.0, float(k)]
    ds.InstanceNumber = k + 1
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian if k == 0 else DeflatedExplicitVRLittleEndian
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as('%s/s%03d.dcm' % (sys.argv[1], k), write_like_original=False)
)",
                                            { directory });
  ASSERT_EQ(run.exitCode, 0) << run.err;
}
} // namespace

// Quit during the header scan of a long series (several reader processes at
// once, each stalled): the program ends within a second, with no reader
// process left.
TEST(VrexWorkbenchQuitDuringASeriesScan, EndsTheScanAndTheProgramAtOnce)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  const std::string directory = crg::testing::testWorkingDirectory() + "/quit-during-a-series-scan";
  const fs::path markers = fs::path(directory) / "markers";
  const fs::path series = fs::path(directory) / "series";
  std::error_code error;
  fs::remove_all(directory, error);
  fs::create_directories(markers);
  fs::create_directories(series);
  WriteLongDeflatedSeries(series.string());
  std::ofstream(markers / "stall") << "stall";

  QProcess process;
  StartWithDriver(process, directory, "while-reading; wait-reading; report-reading; trigger quit",
                  (series / "s000.dcm").string(), markers);
  ASSERT_TRUE(process.waitForStarted(10000));
  // The quit comes once a reader of the scan has stalled.
  for (int i = 0; i < 3000 && !(vrex::hosttest::StalledReader(markers) > 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE((vrex::hosttest::StalledReader(markers) > 0));
  const QString quit = "driver: trigger quit: ok";
  const vrex::hosttest::ProcessEnd run = vrex::hosttest::RunToLineThenEnd(process, quit, 60000);
  ASSERT_TRUE(run.output.contains(quit)) << run.output.toStdString();
  ASSERT_TRUE(run.ended) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("driver: reading 1\n")) << run.output.toStdString();
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << run.output.toStdString();
  std::printf("the program ended %lld ms after the quit\n", static_cast<long long>(run.endMs));
  EXPECT_LT(run.endMs, 1000) << run.output.toStdString();

  const pid_t reader = vrex::hosttest::StalledReader(markers);
  ASSERT_GT(reader, 0);
  for (int i = 0; i < 200 && ProcessRuns(reader); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(ProcessRuns(reader)) << "the reader process " << reader << " outlived its program";
  if (ProcessRuns(reader))
    ::kill(reader, SIGKILL);
  fs::remove(markers / "stall", error);
}
