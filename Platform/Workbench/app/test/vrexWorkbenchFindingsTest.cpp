// The files of the fuzzing campaign on the image, DICOM and segmentation
// readers, each given to the real program as a user opens it: in a folder
// of its own, then the Colin27 head, under an address-space limit of 6 GB.
// A damaged file is refused with a message naming it within a few seconds
// and at a small peak of resident memory; a sound one loads; the program
// stays up and loads the head. The files come from the corpora that CTest
// replays; a file the corpus does not hold (yet) is skipped.
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <ostream>
#include <string>

namespace
{
const char* const FindingsHead = "/usr/share/mricron/templates/ch2.nii.gz";

enum class FindingOutcome
{
  Refused,
  Loads,
  // Sound, but large: loads where the memory allows, or is refused by name.
  LoadsOrRefused
};

// How the file is opened: as an image or data file, or with
// "--segmentation" as a mask or label image.
enum class FindingOpened
{
  AsFile,
  AsSegmentation
};

struct Finding
{
  const char* corpus;
  const char* name;
  FindingOpened opened;
  FindingOutcome outcome;
  // The peak resident memory of the whole run.
  double peakMegabytes;
  // From the program's start to the refusal, start-up included.
  double refusedWithinSeconds;
};

void PrintTo(const Finding& finding, std::ostream* os)
{
  *os << finding.name;
}

// Besides the files themselves the program takes about 250 MB here (Qt,
// VTK, the views and the head); a refusal before allocating adds little.
constexpr double RefusalPeakMegabytes = 1000.0;
// The program starts in about a second; a refusal follows soon.
constexpr double RefusalSeconds = 10.0;
// A sound image is read in full before its conversion may be refused.
constexpr double ReadInFullSeconds = 60.0;

const Finding Findings[] = {
  // Headers that claim far more image data than their files hold.
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_ascii_claims_1.6GB.nrrd", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_ascii_claims_5GB.nrrd", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_bzip2_junk_claims_1.6GB.nrrd", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_hex_claims_1.6GB.nrrd", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_text_claims_1.6GB.nrrd", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_pattern_claims_1.6GB.nhdr", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_claims_1.6GB.bmp", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "gipl_claims_1.6GB.gipl", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "gipl_truncated_4x4x2_holds_2_bytes.gipl", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "jpeg_header_claims_900MB.jpg", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "vtk_ascii_claims_1.6GB.vtk", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "vtk_binary_claims_1.6GB.vtk", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "vtk_truncated_4x4x2_holds_2_bytes.vtk", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  // Scaled NIfTI files are sound.
  { VREX_IMAGE_FINDINGS_DIR, "nifti_scaled_int16_2x3x4.nii", FindingOpened::AsFile, FindingOutcome::Loads, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_scaled_int16_2x3x4.nii.gz", FindingOpened::AsFile, FindingOutcome::Loads,
    RefusalPeakMegabytes, RefusalSeconds },
  // Compressed DICOM data that claims thousands of times its bytes.
  { VREX_DICOM_FINDINGS_DIR, "jpeg_claims_2GB_from_110KB.dcm", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "jpeg_claims_5GB_from_260KB.dcm", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  // Segmentations: 65535 labels load at once; zero-length time steps are
  // refused; 800 MB and 1150 MB of zeros are sound images, whose label
  // images take two bytes a voxel beside them (three times the image in
  // all) where the limit leaves room for that.
  { VREX_SEGMENTATION_FINDINGS_DIR, "labels_65535_distinct.nrrd", FindingOpened::AsSegmentation, FindingOutcome::Loads,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_SEGMENTATION_FINDINGS_DIR, "zero_length_steps_denormal_duration.mha", FindingOpened::AsSegmentation,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_SEGMENTATION_FINDINGS_DIR, "zeros_800MB_gzip.nrrd", FindingOpened::AsSegmentation,
    FindingOutcome::LoadsOrRefused, RefusalPeakMegabytes + 3 * 800.0, ReadInFullSeconds },
  { VREX_SEGMENTATION_FINDINGS_DIR, "zeros_1150MB_gzip.nrrd", FindingOpened::AsSegmentation,
    FindingOutcome::LoadsOrRefused, RefusalPeakMegabytes + 3 * 1150.0, ReadInFullSeconds },
};

struct FindingRun
{
  bool exitedNormally = false;
  int exitCode = -1;
  QString output;
  // From the start to the first line that names the file; negative when no
  // line does.
  double namedAfterSeconds = -1.0;
  double peakMegabytes = 0.0;
};

// The corpus file by its name, in the corpus folder or one of its
// subfolders; empty when the corpus does not hold it.
QString findInCorpus(const QString& corpus, const QString& name)
{
  QDirIterator it(corpus, { name }, QDir::Files, QDirIterator::Subdirectories);
  return it.hasNext() ? it.next() : QString();
}

// A copy of the file in a folder of its own; a file in a subfolder of its
// corpus comes with its neighbours there (the data files a header names).
QString copyFindingAlone(const QString& corpus, const QString& file, const QString& folder)
{
  QDir().mkpath(folder);
  const QFileInfo info(file);
  const bool withNeighbours = QDir(corpus).absolutePath() != info.absolutePath();
  const QStringList names =
    withNeighbours ? QDir(info.absolutePath()).entryList(QDir::Files) : QStringList({ info.fileName() });
  for (const QString& name : names)
  {
    QFile::remove(folder + "/" + name);
    EXPECT_TRUE(QFile::copy(info.absolutePath() + "/" + name, folder + "/" + name)) << name.toStdString();
  }
  return folder + "/" + info.fileName();
}

// The workbench on the file and the head under the address-space limit,
// its peak resident memory from GNU time, its output read as it comes.
FindingRun runWorkbenchOnFinding(const QString& file, FindingOpened opened, const QString& folder)
{
  QStringList arguments = { "-f", "peak-rss-kb %M", "-o", folder + "/time.txt", "prlimit", "--as=6000000000",
                            VREX_WORKBENCH_PROGRAM, "--plugin-path", HOST_TEST_PLUGIN_DIR, "--preferences",
                            folder + "/preferences.xml", "--no-intro" };
  if (opened == FindingOpened::AsSegmentation)
    arguments += { "--segmentation", file };
  else
    arguments += file;
  arguments += { FindingsHead, "--screenshot", folder + "/shot.png", "--quit-after", "3000" };
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  FindingRun run;
  QElapsedTimer clock;
  clock.start();
  process.start("/usr/bin/time", arguments);
  while (process.state() != QProcess::NotRunning && clock.elapsed() < 120000)
  {
    process.waitForReadyRead(50);
    run.output += QString::fromLocal8Bit(process.readAll());
    if (run.namedAfterSeconds < 0 && run.output.contains(file))
      run.namedAfterSeconds = clock.elapsed() / 1000.0;
  }
  if (process.state() != QProcess::NotRunning)
    process.kill();
  process.waitForFinished();
  run.output += QString::fromLocal8Bit(process.readAll());
  run.exitedNormally = process.exitStatus() == QProcess::NormalExit;
  run.exitCode = process.exitCode();
  QFile times(folder + "/time.txt");
  if (times.open(QIODevice::ReadOnly))
  {
    const QRegularExpressionMatch peak = QRegularExpression("peak-rss-kb (\\d+)").match(QString(times.readAll()));
    if (peak.hasMatch())
      run.peakMegabytes = peak.captured(1).toDouble() / 1024.0;
  }
  return run;
}

class vrexWorkbenchFindings : public ::testing::TestWithParam<Finding>
{
};

TEST_P(vrexWorkbenchFindings, IsRefusedByNameOrLoadsAndTheHeadLoads)
{
  const Finding& finding = GetParam();
  if (!QFileInfo::exists(FindingsHead))
    GTEST_SKIP() << FindingsHead << " is not installed";
  const QString corpus = finding.corpus;
  const QString source = findInCorpus(corpus, finding.name);
  if (source.isEmpty())
    GTEST_SKIP() << finding.name << " is not in " << finding.corpus;
  const QString folder =
    QString::fromStdString(crg::testing::testWorkingDirectory()) + "/" + QFileInfo(finding.name).baseName();
  const QString file = copyFindingAlone(corpus, source, folder);

  const FindingRun run = runWorkbenchOnFinding(file, finding.opened, folder);
  const std::string output = run.output.toStdString();
  ASSERT_TRUE(run.exitedNormally) << output;
  EXPECT_TRUE(run.output.contains("loaded the node ch2")) << output;
  EXPECT_TRUE(QFileInfo::exists(folder + "/shot.png")) << output;
  // The node of a file is named after the file without its extension.
  QString node = finding.name;
  if (node.endsWith(".gz"))
    node.chop(3);
  node.truncate(node.lastIndexOf('.'));
  const bool loaded = run.output.contains("loaded the node " + node + "\n");
  if (finding.outcome == FindingOutcome::Refused || (finding.outcome == FindingOutcome::LoadsOrRefused && !loaded))
  {
    EXPECT_EQ(run.exitCode, 1) << output;
    EXPECT_FALSE(loaded) << output;
    // The refusal names the file, soon.
    EXPECT_GE(run.namedAfterSeconds, 0.0) << output;
    EXPECT_LT(run.namedAfterSeconds, finding.refusedWithinSeconds) << output;
  }
  else
  {
    EXPECT_EQ(run.exitCode, 0) << output;
    EXPECT_TRUE(loaded) << output;
  }
  EXPECT_GT(run.peakMegabytes, 0.0) << output;
  EXPECT_LT(run.peakMegabytes, finding.peakMegabytes) << output;
  std::printf("%s: peak %.0f MB, named after %.1f s\n", finding.name, run.peakMegabytes, run.namedAfterSeconds);
}

INSTANTIATE_TEST_SUITE_P(FuzzFindings,
                         vrexWorkbenchFindings,
                         ::testing::ValuesIn(Findings),
                         [](const ::testing::TestParamInfo<Finding>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });
} // namespace
