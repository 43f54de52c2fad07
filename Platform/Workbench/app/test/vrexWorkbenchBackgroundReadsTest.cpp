// A file whose reader process never answers, opened in the workbench: the
// window goes on handling its events (posted events, timers), a progress
// dialog that names the file comes after a second, and its Cancel ends the
// reader process, loads nothing of the file and says so in the log; the
// same file loads once its reader answers again.
#include "vrexStalledReader.h"
#include "vrexWorkbenchHostTestSupport.h"

#include "QvrexLogWidget.h"

#include "crgAddressSpaceLimit.h"
#include "crgTestSupport.h"
#include "vrexLevelWindowProperty.h"
#include "vrexReaderMemory.h"
#include "vrexWorkbenchRunSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <unistd.h>

using namespace vrex::hosttest;

namespace
{
namespace fs = std::filesystem;

const char* const ReadingDialog = "org.vrex.workbench.reading";

// Counts the events of one type that reach a widget.
class EventCounter : public QObject
{
public:
  explicit EventCounter(QEvent::Type type) : m_Type(type) {}
  int count = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == m_Type)
      ++count;
    return QObject::eventFilter(watched, event);
  }

private:
  QEvent::Type m_Type;
};

// The parent process id of process pid and its name, from /proc; false when
// there is no such process (or only its zombie).
bool ProcessInfo(pid_t pid, pid_t& parent, std::string& name)
{
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return false;
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
    return false;
  name = line.substr(open + 1, close - open - 1);
  const char state = line[close + 2];
  parent = static_cast<pid_t>(std::atoi(line.c_str() + close + 4));
  return state != 'Z' && state != 'X';
}

// What a read showed while a timer posted events to the window and looked
// for the progress dialog.
struct Observed
{
  // When the dialog was seen over a stalled reader (-1: never), and its text.
  qint64 shownAfterMs = -1;
  QString label;
  // The dialog's frame then, and the window's.
  QRect dialogFrame;
  QRect windowFrame;
  // The stalled reader process, and whether it ran then (a child of this
  // process).
  pid_t reader = -1;
  bool readerRan = false;
  // The posted events the window had handled by then.
  int handledWhenShown = 0;
  bool dialogGone = false;
};

// Runs read, which waits for a read of the host; once the progress dialog
// is shown over the stalled reader, its state is noted and its Cancel
// clicked.
Observed CancelOnceShown(QMainWindow* window, const fs::path& markers, const std::function<void()>& read)
{
  Observed seen;
  const auto posted = static_cast<QEvent::Type>(QEvent::registerEventType());
  EventCounter handled(posted);
  window->installEventFilter(&handled);
  QPointer<QProgressDialog> dialog;
  QElapsedTimer reading;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout,
                   [&]()
                   {
                     QCoreApplication::postEvent(window, new QEvent(posted));
                     if (dialog)
                       return;
                     auto* shown = window->findChild<QProgressDialog*>(ReadingDialog);
                     const int pid = vrex::hosttest::StalledReader(markers);
                     if (!shown || !shown->isVisible() || pid <= 0)
                       return;
                     dialog = shown;
                     seen.shownAfterMs = reading.elapsed();
                     seen.handledWhenShown = handled.count;
                     seen.label = shown->labelText();
                     seen.dialogFrame = shown->frameGeometry();
                     seen.windowFrame = window->frameGeometry();
                     seen.reader = static_cast<pid_t>(pid);
                     pid_t parent = -1;
                     std::string name;
                     seen.readerRan = ProcessInfo(seen.reader, parent, name) && parent == ::getpid() &&
                                      (name.rfind("VrexImageReader", 0) == 0 || name == "VrexDICOMHelper");
                     if (auto* cancel = shown->findChild<QPushButton*>())
                       cancel->click();
                   });
  watch.start();
  reading.start();
  read();
  watch.stop();
  window->removeEventFilter(&handled);
  seen.dialogGone = dialog.isNull();
  return seen;
}

// Checks what a cancelled read showed: the dialog after a second, naming
// file, over a running reader, with the window answering; the reader ended
// and reaped; the log naming file as cancelled.
void ExpectCancelled(const Observed& seen, const QString& file, vrex::WorkbenchHost& host)
{
  ASSERT_GE(seen.shownAfterMs, 0) << "no progress dialog came while the reader stalled";
  EXPECT_GE(seen.shownAfterMs, 900) << "the dialog comes for reads that last only";
  EXPECT_TRUE(seen.label.contains(file)) << seen.label.toStdString();
  EXPECT_TRUE(seen.readerRan) << "the reader process " << seen.reader;
  EXPECT_GT(seen.handledWhenShown, 10) << "the window handled no posted events while the file was read";
  EXPECT_TRUE(seen.dialogGone) << "the dialog stays";
  const pid_t reader = seen.reader;
  EXPECT_TRUE(QTest::qWaitFor(
    [reader]()
    {
      pid_t parent = -1;
      std::string name;
      return !ProcessInfo(reader, parent, name);
    },
    5000))
    << "the reader process " << reader << " still runs";
  QvrexLogWidget* log = host.GetLogWidget();
  const auto logged = [log, &file]()
  {
    for (int i = 0; i < log->count(); ++i)
      if (log->item(i)->text().contains(file) && log->item(i)->text().contains("was cancelled"))
        return true;
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(logged, 5000)) << "the log does not say that the read was cancelled";
  // Said as information, in one line per cancelled read: no line of a
  // failed load ("Unable to load file: ... the read was cancelled").
  for (int i = 0; i < log->count(); ++i)
  {
    const QString text = log->item(i)->text();
    if (!text.contains(file))
      continue;
    EXPECT_FALSE(text.contains("Unable to load file")) << text.toStdString();
    if (text.contains("cancelled"))
      EXPECT_TRUE(QvrexLogWidget::LevelOf(log->item(i)) == QvrexLogWidget::Level::Info &&
                  text.contains("was cancelled: nothing of it is loaded"))
        << text.toStdString();
  }
}

class WorkbenchBackgroundReads : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_Markers = fs::path(crg::testing::testWorkingDirectory()) / "stall-markers";
    fs::create_directories(m_Markers);
    // The reader processes started from here on have the test's inflate,
    // which stalls in the image reader while the marker "stall" is there.
    ::setenv("VREX_READER_TEST_MARKERS", m_Markers.c_str(), 1);
    ::setenv("LD_PRELOAD", VREX_WORKBENCH_STALL_SHIM, 1);
  }

  void TearDown() override
  {
    ::unsetenv("LD_PRELOAD");
    std::error_code error;
    fs::remove(m_Markers / "stall", error);
  }

  fs::path m_Markers;
};

} // namespace

TEST_F(WorkbenchBackgroundReads, AStalledReadKeepsTheWindowAnsweringAndItsCancelLoadsNothing)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  const QString file = QString::fromStdString(crg::testing::testWorkingDirectory() + "/stalls.nii.gz");
  WriteTestImage(file.toStdString());
  std::ofstream(m_Markers / "stall") << "stall";
  auto host = StartHost(TestOptions());
  ASSERT_NE(host->GetMainWindow(), nullptr);

  vrex::WorkbenchFileIO::LoadResult result;
  const Observed seen = CancelOnceShown(host->GetMainWindow(), m_Markers, [&]() { result = OpenAndWait(*host, { file }); });
  ExpectCancelled(seen, file, *host);
  EXPECT_EQ(result.cancelled, QStringList(file));
  EXPECT_TRUE(result.nodes.isEmpty());
  EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
  EXPECT_EQ(host->GetDataStorage()->GetAll()->Size(), 0u);

  // Once its reader answers, the same file loads.
  fs::remove(m_Markers / "stall");
  const vrex::WorkbenchFileIO::LoadResult again = OpenAndWait(*host, { file });
  EXPECT_TRUE(again.errors.isEmpty()) << again.errors.join('\n').toStdString();
  EXPECT_TRUE(again.cancelled.isEmpty());
  EXPECT_EQ(again.nodes.size(), 1);
  EXPECT_EQ(host->GetDataStorage()->GetAll()->Size(), 1u);
}

// OpenFiles returns at once; the read is waited for by the application's
// own event loop, in which a timer fires while the reader stalls with no
// loop nested in it, and the read's nodes join the storage after the call
// has returned.
TEST_F(WorkbenchBackgroundReads, AReadIsWaitedForInTheApplicationsOwnLoop)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  const QString file = QString::fromStdString(crg::testing::testWorkingDirectory() + "/stalls.nii.gz");
  WriteTestImage(file.toStdString());
  vrex::hosttest::ClearStalledReaders(m_Markers);
  std::ofstream(m_Markers / "stall") << "stall";
  auto host = StartHost(TestOptions());
  QMainWindow* window = host->GetMainWindow();
  ASSERT_NE(window, nullptr);
  const vrex::DataStorage::Pointer storage = host->GetDataStorage();
  QThread* const gui = QThread::currentThread();
  const int outside = gui->loopLevel();

  std::optional<vrex::WorkbenchFileIO::LoadResult> result;
  std::size_t storedWhenEnded = 0;
  host->OpenFiles({ file }, false,
                  [&](const vrex::WorkbenchFileIO::LoadResult& read)
                  {
                    result = read;
                    storedWhenEnded = storage->GetAll()->Size();
                    QCoreApplication::exit(0);
                  });
  EXPECT_FALSE(result.has_value()) << "OpenFiles waited for its read";
  EXPECT_EQ(storage->GetAll()->Size(), 0u);
  EXPECT_TRUE(window->property("vrexReading").toBool());

  // While the reader stalls, a timer of the application's loop notes the
  // loop level and lets the reader go on.
  int levelWhileStalled = -1;
  bool readingWhileStalled = false;
  QTimer probe;
  probe.setInterval(20);
  QObject::connect(&probe, &QTimer::timeout,
                   [&]()
                   {
                     if (levelWhileStalled >= 0 || vrex::hosttest::StalledReader(m_Markers) <= 0)
                       return;
                     levelWhileStalled = gui->loopLevel();
                     readingWhileStalled = window->property("vrexReading").toBool();
                     fs::remove(m_Markers / "stall");
                   });
  probe.start();
  QTimer::singleShot(60000, []() { QCoreApplication::exit(1); });
  const int code = QCoreApplication::exec();
  probe.stop();

  EXPECT_EQ(code, 0) << "the read did not end within a minute";
  EXPECT_EQ(levelWhileStalled, outside + 1) << "the timer ran in a loop nested in the application's";
  EXPECT_TRUE(readingWhileStalled);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->errors.isEmpty()) << result->errors.join('\n').toStdString();
  EXPECT_TRUE(result->cancelled.isEmpty());
  EXPECT_EQ(result->nodes.size(), 1);
  EXPECT_EQ(storedWhenEnded, 1u);
  EXPECT_FALSE(window->property("vrexReading").toBool());
}

// A file of a long path: the dialog names the whole path, wrapped within
// the window, not in a dialog wider than the window and the screen.
TEST_F(WorkbenchBackgroundReads, TheDialogOfALongPathStaysWithinTheWindow)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  fs::path folder = crg::testing::testWorkingDirectory();
  for (const char* part : { "a-rather-long-folder-name-of-a-study-with-its-subjects",
                            "subject-0001-session-baseline-acquisition-2026-12-25",
                            "anatomy-t1-weighted-magnetisation-prepared-gradient-echo" })
    folder /= part;
  fs::create_directories(folder);
  const QString file = QString::fromStdString((folder / "sub-0001_ses-baseline_acq-mprage_run-01_T1w.nii.gz").string());
  WriteTestImage(file.toStdString());
  std::ofstream(m_Markers / "stall") << "stall";
  auto host = StartHost(TestOptions());
  QMainWindow* window = host->GetMainWindow();
  ASSERT_NE(window, nullptr);
  const QFontMetrics metrics(window->font());
  ASSERT_GT(metrics.horizontalAdvance(file), window->width()) << "the path is too short to show the fault";

  // Alone and as the first of two files (whose label counts them).
  for (const QStringList& files : { QStringList{ file }, QStringList{ file, file } })
  {
    SCOPED_TRACE(files.size());
    vrex::hosttest::ClearStalledReaders(m_Markers);
    const Observed seen = CancelOnceShown(window, m_Markers, [&]() { OpenAndWait(*host, files); });
    ExpectCancelled(seen, file, *host);
    EXPECT_TRUE(seen.windowFrame.contains(seen.dialogFrame))
      << "dialog " << seen.dialogFrame.x() << "," << seen.dialogFrame.y() << " " << seen.dialogFrame.width() << "x"
      << seen.dialogFrame.height() << ", window " << seen.windowFrame.x() << "," << seen.windowFrame.y() << " "
      << seen.windowFrame.width() << "x" << seen.windowFrame.height();
  }
  EXPECT_EQ(host->GetDataStorage()->GetAll()->Size(), 0u);
}

// Every kind of read goes the same way: of several files the ones read
// before the cancelled one stay and the ones after it are not read; a file
// opened as a segmentation, a scene and a DICOM file add nothing.
TEST_F(WorkbenchBackgroundReads, EveryKindOfReadIsCancelledTheSameWay)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  const std::string directory = crg::testing::testWorkingDirectory();
  const QString stalls = QString::fromStdString(directory + "/stalls.nii.gz");
  const QString before = QString::fromStdString(directory + "/before.nii");
  const QString after = QString::fromStdString(directory + "/after.nii");
  for (const QString& file : { stalls, before, after })
    WriteTestImage(file.toStdString());
  // A deflated DICOM file: its read inflates in the DICOM reader.
  const QString deflated = VREX_DEFLATED_DICOM_FILE;
  auto host = StartHost(TestOptions());
  // A scene of the image, whose data file (gzip-compressed NRRD) stalls too.
  const QString scene = QString::fromStdString(directory + "/stalls-scene");
  ASSERT_EQ(OpenAndWait(*host, { before }).nodes.size(), 1);
  ASSERT_TRUE(host->SaveScene(scene));
  const vrex::DataStorage::Pointer storage = host->GetDataStorage();

  struct Case
  {
    const char* name;
    std::function<QStringList()> read; // the files it cancelled
    QString named;                     // the file the dialog names
    QStringList cancelled;
    std::size_t nodesAfter;
  };
  const Case cases[] = {
    { "several files", [&]() { return OpenAndWait(*host, { before, stalls, after }).cancelled; }, stalls,
      { stalls, after }, 2 },
    { "a segmentation", [&]() { return OpenAndWait(*host, { stalls }, true).cancelled; }, stalls, { stalls }, 2 },
    { "a scene", [&]() { return LoadSceneAndWait(*host, scene) == -1 ? QStringList(scene) : QStringList(); }, scene,
      { scene }, 2 },
    { "a DICOM file", [&]() { return OpenAndWait(*host, { deflated }).cancelled; }, deflated, { deflated }, 2 },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    vrex::hosttest::ClearStalledReaders(m_Markers);
    std::ofstream(m_Markers / "stall") << "stall";
    QStringList cancelled;
    const Observed seen = CancelOnceShown(host->GetMainWindow(), m_Markers, [&]() { cancelled = c.read(); });
    ExpectCancelled(seen, c.named, *host);
    EXPECT_EQ(cancelled, c.cancelled);
    EXPECT_EQ(storage->GetAll()->Size(), c.nodesAfter);
  }
  // Of the several files the first was read (its node is the second
  // "before"), the rest not.
  const auto all = storage->GetAll();
  EXPECT_EQ(all->Size(), 2u);
  for (const auto& node : *all)
    EXPECT_EQ(node->GetName(), "before");
}

// The end of a large read (the reader's answer taken, the node made with
// its first level window over every voxel) keeps the window answering: the
// longest gap between the ticks of a 10 ms timer stays under 0.2 s from the
// start of the read to well after its end. A Cancel clicked once the pixels
// have arrived from the reader loads nothing and frees them.
TEST_F(WorkbenchBackgroundReads, TheEndOfALargeReadKeepsTheWindowAnsweringAndItsCancelLoadsNothing)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  // 1 GiB of pixels.
  const int slices = 512;
  const std::uint64_t imageBytes = std::uint64_t(1024) * 1024 * slices * sizeof(std::int16_t);
  const QString file = QString::fromStdString(crg::testing::testWorkingDirectory() + "/large.nrrd");
  ASSERT_TRUE(WriteLargeImage(file.toStdString(), slices));
  auto host = StartHost(TestOptions());
  QMainWindow* window = host->GetMainWindow();
  ASSERT_NE(window, nullptr);
  const vrex::DataStorage::Pointer storage = host->GetDataStorage();

  for (const bool cancel : { false, true })
  {
    SCOPED_TRACE(cancel ? "cancelled once the pixels arrived" : "loaded");
    ASSERT_EQ(vrex::hosttest::MappedReaderMemory(), 0u);
    // The reader waits until the dialog is up, so that the read's end comes
    // with its Cancel in reach.
    std::error_code error;
    vrex::hosttest::ClearStalledReaders(m_Markers);
    std::ofstream(m_Markers / "stall") << "stall";
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestAt = 0;
    bool clicked = false;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout,
                     [&]()
                     {
                       const qint64 now = clock.elapsed();
                       if (now - last > longest)
                       {
                         longest = now - last;
                         longestAt = now;
                       }
                       last = now;
                       auto* dialog = window->findChild<QProgressDialog*>(ReadingDialog);
                       if (!dialog || !dialog->isVisible())
                         return;
                       if ((vrex::hosttest::StalledReader(m_Markers) > 0))
                         fs::remove(m_Markers / "stall", error);
                       if (cancel && !clicked && vrex::hosttest::MappedReaderMemory() >= imageBytes)
                         if (auto* button = dialog->findChild<QPushButton*>())
                         {
                           clicked = true;
                           button->click();
                         }
                     });
    tick.start();
    vrex::WorkbenchFileIO::LoadResult result = OpenAndWait(*host, { file });
    const qint64 readMs = clock.elapsed();
    // What follows the read in the GUI thread (the views taking the node).
    QTest::qWait(1000);
    tick.stop();
    std::printf("read in %lld ms; the longest gap of the event loop %lld ms, at %lld ms\n",
                static_cast<long long>(readMs), static_cast<long long>(longest), static_cast<long long>(longestAt));
    EXPECT_LT(longest, 200) << "the window did not answer for " << longest << " ms, " << longestAt
                            << " ms after the read began (it took " << readMs << " ms)";
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
    if (cancel)
    {
      EXPECT_TRUE(clicked) << "the read ended before its pixels were seen with the dialog up";
      EXPECT_EQ(result.cancelled, QStringList(file));
      EXPECT_TRUE(result.nodes.isEmpty());
      EXPECT_EQ(storage->GetAll()->Size(), 0u);
    }
    else
    {
      ASSERT_EQ(result.nodes.size(), 1);
      ASSERT_EQ(storage->GetAll()->Size(), 1u);
      // The first level window was made over the image's values, 0 to 999.
      const auto* property =
        dynamic_cast<const vrex::LevelWindowProperty*>(result.nodes.front()->GetProperty("levelwindow"));
      ASSERT_NE(property, nullptr);
      EXPECT_EQ(property->GetLevelWindow().GetRangeMin(), 0.0);
      EXPECT_EQ(property->GetLevelWindow().GetRangeMax(), 999.0);
      storage->Remove(result.nodes.front());
      result.nodes.clear();
    }
    EXPECT_TRUE(QTest::qWaitFor([]() { return vrex::hosttest::MappedReaderMemory() == 0; }, 10000))
      << vrex::hosttest::MappedReaderMemory() << " bytes of reader memory stay mapped";
  }
}
