// What the registration run views share: taking the browser's selection,
// loading algorithms with every failure turned into a text, the error report,
// the progress bars and log lines, and writing the run log.
#include "QvrexRegistrationRunViewHelper.h"

#include "vrexCRGAlgorithmInfoSelection.h"

#include <crgDeploymentDLLAccess.h>
#include <crgIterativeAlgorithmInterface.h>
#include <crgMultiResRegistrationAlgorithmInterface.h>
#include <crgUID.h>
#include <orvaneStructuredSelection.h>
#include <vrexException.h>
#include <vrexLogBackendBase.h>
#include <vrexLogBackendRegistry.h>
#include <vrexRecordingStatusBarImplementation.h>
#include <vrexStatusBar.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include <string>
#include <vector>

using Helper = QvrexRegistrationRunViewHelper;

namespace
{
// Builds the full path from the build's definitions: for "x" it is the library folder, a slash,
// the prefix, "VREX_x" and the suffix.
std::string LibraryPath(const std::string& name)
{
  return std::string(CRG_LIBRARY_DIR) + "/" + CRG_ALGORITHM_LIBRARY_PREFIX + "VREX_" + name + CRG_SHARED_LIBRARY_SUFFIX;
}

// Opens the library and keeps the resulting handle as a plain record. The returned pointer takes
// its own reference, so the record outlives the temporary handle.
crg::deployment::DLLInfo::ConstPointer Record(const std::string& name)
{
  return crg::deployment::openDeploymentDLL(LibraryPath(name)).GetPointer();
}

// Reads the format of the first piece of text in the last line. The line must not be empty, as an
// empty block has no fragment to ask.
QTextCharFormat LastLineFormat(const QTextEdit& log)
{
  return log.document()->lastBlock().begin().fragment().charFormat();
}

// Collects the texts of error messages in the order they arrive. It is registered exactly as long
// as it lives, so the log is not left with a pointer to a destroyed object.
class ErrorRecords : public vrex::LogBackendBase
{
public:
  ErrorRecords() { vrex::RegisterBackend(this); }
  ~ErrorRecords() override { vrex::UnregisterBackend(this); }
  void ProcessMessage(const vrex::LogMessage& message) override
  {
    if (message.level == vrex::LogLevel::Error)
      texts.push_back(message.message);
  }
  OutputType GetOutputType() const override { return static_cast<OutputType>(7); }
  std::vector<std::string> texts;
};
} // namespace

TEST(QvrexRegistrationRunViewHelper, TakesTheFirstRecordOfAlgorithmSelectionsOnly)
{
  const auto rigid = Record("MultiModal_rigid_default");
  const auto points = Record("Rigid_closedform_points_default");
  // Stands for the record a view already holds when a new selection comes in.
  const auto earlier = Record("MultiModal_translation_default");
  using Infos = vrex::CRGAlgorithmInfoSelection::InfoVectorType;
  // One row of the table: taken is the expected return value, expected the record held after the
  // call.
  struct Case
  {
    const char* name;
    orvane::ISelection::ConstPointer selection;
    bool taken;
    crg::deployment::DLLInfo::ConstPointer expected;
  };
  // The return value tells whether the selection has the right type, not whether the record
  // changed: the empty algorithm selection answers true and still leaves the earlier record in
  // place.
  const std::vector<Case> cases = {
    { "null", orvane::ISelection::ConstPointer(), false, earlier },
    { "other type", orvane::ISelection::ConstPointer(new orvane::StructuredSelection), false, earlier },
    { "empty keeps", orvane::ISelection::ConstPointer(new vrex::CRGAlgorithmInfoSelection), true, earlier },
    { "two records", orvane::ISelection::ConstPointer(new vrex::CRGAlgorithmInfoSelection(Infos{ rigid, points })), true,
      rigid },
    { "null record skipped",
      orvane::ISelection::ConstPointer(new vrex::CRGAlgorithmInfoSelection(Infos{ nullptr, points })), true, points },
  };
  for (const Case& c : cases)
  {
    // Set anew for each case, so that no case sees the outcome of the one before.
    crg::deployment::DLLInfo::ConstPointer info = earlier;
    EXPECT_EQ(c.taken, Helper::TakeAlgorithmSelection(c.selection.GetPointer(), info)) << c.name;
    // Compares the pointers, so the very same record object is required and not merely an equal
    // one.
    EXPECT_EQ(c.expected.GetPointer(), info.GetPointer()) << c.name;
  }
  EXPECT_EQ(QString::fromStdString(rigid->getAlgorithmUID()->getName()), Helper::SelectedAlgorithmName(rigid));
  EXPECT_TRUE(Helper::SelectedAlgorithmName(rigid).contains("rigid"));
  EXPECT_TRUE(Helper::SelectedAlgorithmName(nullptr).isEmpty());
}

TEST(QvrexRegistrationRunViewHelper, LoadsAlgorithmsAndTurnsEveryFailureIntoAText)
{
  crg::deployment::DLLHandle::Pointer handle;
  Helper::AlgorithmPointer algorithm;
  QString error;
  ASSERT_FALSE(Helper::LoadAlgorithm(nullptr, handle, algorithm, error));
  EXPECT_EQ("No valid algorithm is selected. Cannot load algorithm. ABORTING.", error);

  ASSERT_TRUE(Helper::LoadAlgorithm(Record("MultiModal_rigid_default"), handle, algorithm, error));
  ASSERT_TRUE(handle);
  ASSERT_TRUE(algorithm);
  // Copies kept for the end of the test, where a failed load must have left handle and algorithm
  // as they are now.
  const crg::deployment::DLLHandle::Pointer loadedHandle = handle;
  const Helper::AlgorithmPointer loadedAlgorithm = algorithm;
  EXPECT_EQ(QString::fromStdString(loadedHandle->getAlgorithmUID()->toStr()), Helper::LoadedAlgorithmText(algorithm));
  EXPECT_EQ("<font color='red'>no algorithm loaded!</font>", Helper::LoadedAlgorithmText(nullptr));

  // A record whose library went away since the scan.
  QTemporaryDir folder;
  const QString copy = folder.filePath(QString::fromStdString(std::string(CRG_ALGORITHM_LIBRARY_PREFIX) + "copy" +
                                                              CRG_SHARED_LIBRARY_SUFFIX));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(LibraryPath("MultiModal_translation_default")), copy));
  // The record is made while the copy still exists; removing the file afterwards leaves a valid
  // record that points to nothing.
  const crg::deployment::DLLInfo::ConstPointer vanished = crg::deployment::openDeploymentDLL(copy.toStdString()).GetPointer();
  ASSERT_TRUE(QFile::remove(copy));
  std::string expected;
  // Takes the expected text from the deployment itself by provoking the same failure, so the test
  // does not depend on its wording.
  try
  {
    crg::deployment::openDeploymentDLL(copy.toStdString());
  }
  catch (const std::exception& e)
  {
    expected = e.what();
  }
  // Guards the comparison below: had nothing been thrown, the expected text would still be empty.
  ASSERT_FALSE(expected.empty());
  EXPECT_FALSE(Helper::LoadAlgorithm(vanished, handle, algorithm, error));
  EXPECT_EQ(QString::fromStdString(expected), error);
  EXPECT_TRUE(error.contains(copy));
  EXPECT_EQ(loadedHandle, handle) << "nothing of the caller's changes";
  EXPECT_EQ(loadedAlgorithm, algorithm);
}

TEST(QvrexRegistrationRunViewHelper, ConfiguresTheProgressBarsFromTheFacets)
{
  for (const std::string name : { "MultiModal_rigid_default", "Rigid_closedform_points_default", "Rigid_ICP_default" })
  {
    SCOPED_TRACE(name);
    Helper::AlgorithmPointer algorithm = crg::deployment::getRegistrationAlgorithm(
      crg::deployment::openDeploymentDLL(LibraryPath(name)));
    // A facet the algorithm lacks gives a null pointer. The expectations below branch on these two
    // pointers, so they fit whatever the named algorithms offer.
    const auto* iterative = dynamic_cast<const crg::algorithm::facet::IterativeAlgorithmInterface*>(algorithm.GetPointer());
    const auto* multiRes =
      dynamic_cast<const crg::algorithm::facet::MultiResRegistrationAlgorithmInterface*>(algorithm.GetPointer());
    for (const auto visibility : { Helper::LevelBarVisibility::FollowsFacet, Helper::LevelBarVisibility::Always })
    {
      // Owns the bars and labels and is never shown. Hence the checks use isHidden, which reports
      // an explicit hide, whereas isVisible would be false for each child of an unshown parent.
      QWidget parent;
      Helper::ProgressBars bars{ new QProgressBar(&parent), new QLabel(&parent), new QProgressBar(&parent),
                                 new QLabel(&parent) };
      // Values away from the reset state, so that the reset checked at the end is visible.
      bars.iteration->setValue(30);
      bars.level->setValue(1);
      Helper::ConfigureProgressBars(algorithm, bars, visibility);
      EXPECT_EQ(iterative == nullptr, bars.iteration->isHidden());
      EXPECT_EQ(iterative == nullptr, bars.iterationLabel->isHidden());
      if (iterative != nullptr && iterative->hasMaxIterationCount())
      {
        EXPECT_EQ("%p% (%v/%m)", bars.iteration->format());
        EXPECT_EQ(static_cast<int>(iterative->getMaxIterations()), bars.iteration->maximum());
      }
      else if (iterative != nullptr)
      {
        EXPECT_EQ("%v", bars.iteration->format());
        // With the minimum also at 0 the range is empty, which QProgressBar displays as a busy
        // indicator for a run of unknown length.
        EXPECT_EQ(0, bars.iteration->maximum());
      }
      // The level bar appears when it is demanded or when the algorithm has resolution levels.
      const bool levelShown = visibility == Helper::LevelBarVisibility::Always || multiRes != nullptr;
      EXPECT_EQ(!levelShown, bars.level->isHidden());
      EXPECT_EQ(!levelShown, bars.levelLabel->isHidden());
      // An algorithm without the facet counts as having a single level, even where the bar is
      // hidden.
      EXPECT_EQ(multiRes != nullptr ? static_cast<int>(multiRes->getResolutionLevels()) : 1, bars.level->maximum());
      // QProgressBar marks a reset by a value one below the minimum, that is -1 for a minimum of
      // 0.
      EXPECT_EQ(bars.level->minimum() - 1, bars.level->value()) << "reset";
      EXPECT_EQ(bars.iteration->minimum() - 1, bars.iteration->value()) << "reset";
    }
  }
}

TEST(QvrexRegistrationRunViewHelper, ReportsRunsAndErrorsInTheLog)
{
  QTextEdit log;
  QProgressBar bar;
  bar.setRange(0, 100);

  Helper::ReportIteration(&log, &bar, "Iteration #3 <1.5>", true, 3);
  EXPECT_EQ(3, bar.value());
  // The flag says whether the number counts: with false the 9 is ignored and the bar stays at 3,
  // but the line is still logged.
  Helper::ReportIteration(&log, &bar, "no count", false, 9);
  EXPECT_EQ(3, bar.value()) << "a report without count keeps the bar";
  EXPECT_EQ("no count", log.document()->lastBlock().text());

  // The same bar serves for the level here and goes from 3 to 2.
  Helper::ReportLevel(&log, &bar, "Level #2", true, 2);
  EXPECT_EQ(2, bar.value());
  EXPECT_EQ("Level #2", log.document()->lastBlock().text());
  EXPECT_EQ(QColor("green"), LastLineFormat(log).foreground().color());
  // At least bold is enough, so a heavier weight passes too.
  EXPECT_GE(LastLineFormat(log).fontWeight(), QFont::Bold);

  Helper::ReportStatus(&log, "Starting algorithm ...");
  // The logged line ends with one blank more than the text passed in.
  EXPECT_EQ("Starting algorithm ... ", log.document()->lastBlock().text());
  EXPECT_EQ(QColor("blue"), LastLineFormat(log).foreground().color());
  EXPECT_GE(LastLineFormat(log).fontWeight(), QFont::Bold);

  Helper::ReportInfo(&log, "a note");
  EXPECT_EQ(QColor("gray"), LastLineFormat(log).foreground().color());
  EXPECT_TRUE(LastLineFormat(log).fontItalic());

  vrex::RecordingStatusBarImplementation statusBar;
  // The status bar is shared by the whole process while this implementation is a local variable,
  // so it is taken out again before the scope ends.
  vrex::StatusBar::GetInstance()->SetImplementation(&statusBar);
  ErrorRecords records;
  Helper::ReportError("Bad input \u00e9", &log);
  // Without a log widget the error still has to reach the status bar and the log back end.
  Helper::ReportError("no panel", nullptr);
  vrex::StatusBar::GetInstance()->SetImplementation(nullptr);
  // The two receivers get different encodings: the accented letter is the single byte E9 in the
  // Latin-1 text of the status bar and the two bytes C3 A9 in the UTF-8 text of the log.
  const std::vector<std::string> expectedStatus = { QString("Bad input \u00e9").toLatin1().toStdString(), "no panel" };
  EXPECT_EQ(expectedStatus, statusBar.GetTexts(vrex::RecordingStatusBarImplementation::Kind::Error));
  EXPECT_EQ((std::vector<std::string>{ QString("Bad input \u00e9").toStdString(), "no panel" }), records.texts);
  EXPECT_EQ("Bad input \u00e9", log.document()->lastBlock().text());
  EXPECT_EQ(QColor("red"), LastLineFormat(log).foreground().color());
  EXPECT_GE(LastLineFormat(log).fontWeight(), QFont::Bold);
}

TEST(QvrexRegistrationRunViewHelper, WritesTheLogFileOrThrowsWithThePath)
{
  // Without an algorithm the name consists of the fixed start and a time stamp; the anchors rule
  // out anything before or after. The time uses hyphens instead of colons.
  EXPECT_TRUE(QRegularExpression("^registration_log_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.txt$")
                .match(Helper::SuggestedLogFileName(nullptr))
                .hasMatch())
    << Helper::SuggestedLogFileName(nullptr).toStdString();

  QTemporaryDir folder;
  const QString path = folder.filePath("log.txt");
  {
    // The old content is 1000 bytes, far longer than the new text, so a write that did not
    // truncate the file would leave some of it behind. The block closes the file before the helper
    // opens it.
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write(QByteArray(1000, 'x'));
  }
  Helper::WriteLogFile(path, "line one\nline \u00fc");
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // The helper ends the text with a line break and writes UTF-8: 9 bytes for the first line, 7 for
  // the second with its two-byte letter, and 1 for the added break make 17.
  EXPECT_EQ(QString("line one\nline \u00fc\n").toUtf8(), written.readAll());

  // A regular file takes the place of a folder. Creating a file below it fails whatever rights the
  // user has, which missing write permission would not ensure.
  QFile blocker(folder.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString unwritable = folder.filePath("file/log.txt");
  try
  {
    Helper::WriteLogFile(unwritable, "text");
    // Reached only when the call returns normally, which would mean the failed write went
    // unreported.
    FAIL() << "no exception";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_EQ("Cannot open or create specified file to save. File path: " + unwritable.toStdString(),
              std::string(e.what()));
  }
  EXPECT_FALSE(QFile::exists(unwritable));
}
