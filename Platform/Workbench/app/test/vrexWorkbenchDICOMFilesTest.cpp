// The real program on DICOM files as a user opens them: every file of
// pydicom's test set and each file that once stopped the DICOM reader, each
// in a folder of its own, then the Colin27 head, under an address-space
// limit of 6 GB. Each file loads or is refused with a message naming it;
// the program stays up to the end and loads the head.
#include "crgAddressSpaceLimit.h"
#include "crgTestSupport.h"
#include "vrexPythonTestSupport.h"
#include "vrexWidgetDumpTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <set>

namespace
{
struct DICOMProgramRun
{
  bool exitedNormally = false;
  int exitCode = -1;
  QString output;
};

constexpr bool DICOMRunUnderSanitizer = crg::testing::underSanitizer;

// The workbench with the files and then the head, a screenshot at the end;
// the address space limited as the user's machine would (not under the
// sanitizers, whose shadow memory is reserved address space).
DICOMProgramRun runWorkbenchOnDICOMFiles(const QStringList& files, const QString& name,
                                         const QStringList& options = {})
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  QStringList arguments = {"--plugin-path", HOST_TEST_PLUGIN_DIR, "--preferences", directory + "/" + name + ".xml",
                           "--no-intro"};
  arguments += files;
  arguments += {"/usr/share/mricron/templates/ch2.nii.gz", "--screenshot", directory + "/" + name + ".png",
                "--quit-after", "3000"};
  arguments += options;
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (DICOMRunUnderSanitizer)
    process.start(VREX_WORKBENCH_PROGRAM, arguments);
  else
    process.start("prlimit", QStringList({"--as=6000000000", VREX_WORKBENCH_PROGRAM}) + arguments);
  DICOMProgramRun run;
  if (!process.waitForFinished(120000))
  {
    process.kill();
    process.waitForFinished();
  }
  run.output = QString::fromLocal8Bit(process.readAll());
  run.exitedNormally = process.exitStatus() == QProcess::NormalExit;
  run.exitCode = process.exitCode();
  return run;
}

// A copy of file in a folder of its own under the working directory.
QString copyAlone(const QString& file, const QString& folder)
{
  const QString target = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/" + folder;
  QDir().mkpath(target);
  const QString copy = target + "/" + QFileInfo(file).fileName();
  QFile::remove(copy);
  EXPECT_TRUE(QFile::copy(file, copy)) << file.toStdString();
  return copy;
}

// Each file either loaded or was refused with a message naming it: one
// node for each file not refused (DICOM nodes are named after their series,
// so they are counted), and the head; the program ended on its own (exit
// code 0, or 1 for the files that failed).
void expectLoadedOrRefusedByName(const DICOMProgramRun& run, const QStringList& files, const QStringList& mustLoad)
{
  ASSERT_TRUE(run.exitedNormally) << run.output.toStdString();
  EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("loaded the node ch2")) << run.output.toStdString();
  int refusedFiles = 0;
  for (const QString& file : files)
  {
    const bool refused = run.output.contains("Unable to load file: " + file + "\n");
    refusedFiles += refused;
    if (mustLoad.contains(QFileInfo(file).fileName()))
      EXPECT_FALSE(refused) << file.toStdString();
  }
  EXPECT_EQ(files.size() - refusedFiles + 1, run.output.count(QRegularExpression("loaded the node [^\n]*\n")))
    << run.output.toStdString();
}

TEST(VrexWorkbenchDICOMFiles, EveryPydicomTestFileLoadsOrIsRefusedByName)
{
  QProcess dpkg;
  dpkg.start("dpkg", {"-L", "python3-pydicom"});
  ASSERT_TRUE(dpkg.waitForFinished(30000));
  QStringList files;
  int index = 0;
  for (const QString& line : QString::fromLocal8Bit(dpkg.readAllStandardOutput()).split('\n'))
    if (line.endsWith(".dcm") && QFileInfo(line).isFile())
      files << copyAlone(line, "pydicom/" + QString::number(index++));
  ASSERT_GE(files.size(), 80) << "python3-pydicom is not installed";
  const DICOMProgramRun run = runWorkbenchOnDICOMFiles(files, "pydicom");
  expectLoadedOrRefusedByName(run, files,
                              {"MR_small.dcm", "CT_small.dcm", "JPEG2000.dcm", "MR_small_RLE.dcm", "rtdose.dcm",
                               "rtdose_1frame.dcm", "rtdose_expb_1frame.dcm", "rtdose_rle_1frame.dcm"});
}

TEST(VrexWorkbenchDICOMFiles, FilesThatStoppedTheReaderAreRefusedByNameAndTheHeadLoads)
{
  const QDir findings(VREX_DICOM_FINDINGS_DIR);
  QStringList files;
  int index = 0;
  for (const QString& name : findings.entryList({"*.dcm"}, QDir::Files, QDir::Name))
    files << copyAlone(findings.filePath(name), "findings/" + QString::number(index++));
  ASSERT_GE(files.size(), 19);
  // A sound file beside a damaged file that may be of its series is
  // refused, naming the damaged file.
  const QString sound = copyAlone("/usr/lib/python3/dist-packages/pydicom/data/test_files/MR_small.dcm", "neighbour");
  const QString renamed = QFileInfo(sound).path() + "/a_MR_small.dcm";
  QFile::remove(renamed);
  ASSERT_TRUE(QFile::rename(sound, renamed));
  copyAlone(findings.filePath("neighbour_series_uid_b_damaged.dcm"), "neighbour");
  files << renamed;
  const DICOMProgramRun run = runWorkbenchOnDICOMFiles(files, "findings");
  expectLoadedOrRefusedByName(run, files,
                              {"gdcm_assert_rtdose_without_number_of_frames.rtdose_1frame.dcm",
                               "gdcm_assert_rtdose_without_number_of_frames.rtdose_expb_1frame.dcm",
                               "gdcm_assert_rtdose_without_number_of_frames.rtdose_rle_1frame.dcm",
                               "onebit_3x3_all_ones_last_pixel_0.dcm", "onebit_3x3x3_last_3_pixels_0.dcm"});
  EXPECT_TRUE(run.output.contains("Unable to load file: " + renamed + "\n")) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("neighbour_series_uid_b_damaged.dcm\" could not be read")) << run.output.toStdString();
  // The damaged files are refused as such.
  for (const QString& file : files)
    if (QFileInfo(file).fileName().startsWith("ub_") || QFileInfo(file).fileName().startsWith("unchecked_"))
      EXPECT_TRUE(run.output.contains("Unable to load file: " + file)) << file.toStdString();
}
} // namespace

// An ultrasound cine (10 frames 40 ms apart, the corpus's) opens as one 2D
// image over time: the views show the time slider and its spin box, at the
// first step.
TEST(VrexWorkbenchDICOMFiles, AnUltrasoundCineShowsItsTimeSlider)
{
  const QString folder = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/cine";
  const vrex::testing::ProgramRun written = vrex::testing::RunOutsideEncoders(
    VREX_OUTSIDE_ENCODERS_SCRIPT, folder.toStdString(), "corpus.cine(os.path.join(sys.argv[1], 'cine.dcm'))\n");
  ASSERT_EQ(written.exitCode, 0) << written.err;
  const QString file = folder + "/cine.dcm";
  const QString dump = folder + "/widgets.json";
  const DICOMProgramRun run = runWorkbenchOnDICOMFiles({file}, "cine", {"--dump-widgets", dump});
  expectLoadedOrRefusedByName(run, {file}, {"cine.dcm"});
  const QJsonArray widgets = vrex::testing::ReadWidgetDump(dump);
  ASSERT_FALSE(widgets.isEmpty()) << run.output.toStdString();
  const QJsonObject slider = vrex::testing::FindDumpedWidget(widgets, "timeSlider");
  ASSERT_FALSE(slider.isEmpty()) << "no time slider shown";
  EXPECT_EQ(slider.value("value").toInt(-1), 0);
  EXPECT_FALSE(vrex::testing::FindDumpedWidget(widgets, "timeSpinBox").isEmpty());
}
