// The DICOM reader believes nothing its helper sends before it checks it:
// stand-ins for the helper (helper/vrexDICOMStandInHelper.cpp) that close
// their answer pipe and run on, report phases without end, announce a huge
// answer, send sizes whose product overflows, or shared memory of another
// size than the pixels' or not sealed against resizing, each at the given
// file's header, another file's header or the pixels, cost that read only:
// it is refused by name within its time limit, and the next read works. A
// stand-in that stalls is ended at the time limit of every reader.
// The pixels of a read that works lie in the helper's shared memory.
#include "vrexDICOMTestSeries.h"

#include <vrexDICOMReaderService.h>
#include <vrexException.h>
#include <vrexReadCancellation.h>
#include <vrexIOUtil.h>
#include <vrexReaderProcess.h>
#include <vrexExceptionText.h>
#include <vrexReadableText.h>
#include <vrexReaderMemory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <dlfcn.h>
#include <spawn.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// The program started in place of the DICOM helper; none when empty.
std::string StandIn;
// How long a start of the stand-in takes beside its own start (a start
// that hangs, as one from a hung mount would), and the last one started.
std::atomic<int> StartDelaySeconds{ 0 };
std::atomic<pid_t> LateStarted{ -1 };
// While set, a read of this program from a file whose path holds
// "/unanswering" stalls (as one from a mount that does not answer), a
// minute at most; the reads that stalled so far.
std::atomic<bool> StallReads{ false };
std::atomic<int> StalledReads{ 0 };
// The threads whose reads stalled, the first four.
std::atomic<pid_t> StalledThreads[4];
// While above 0, a read of this program from a file whose path holds
// "/slowshare" takes that many ms (as one from a share that answers slowly
// but steadily); from the read SlowShareStopsAt on (when not negative),
// each stalls instead (as the share stops answering), a minute at most.
std::atomic<int> SlowShareMilliseconds{ 0 };
std::atomic<int> SlowShareReads{ 0 };
std::atomic<int> SlowShareStopsAt{ -1 };
} // namespace

// This program's read (exported to the libraries, see CMakeLists.txt):
// libc's, but for the files StallReads marks.
extern "C" ssize_t read(int fd, void* buffer, size_t bytes)
{
  using Read = ssize_t (*)(int, void*, size_t);
  static const auto real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
  if (StallReads || SlowShareMilliseconds > 0)
  {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    const std::string name = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
    if (SlowShareMilliseconds > 0 && name.find("/slowshare") != std::string::npos)
    {
      const int stopsAt = SlowShareStopsAt;
      const int answered = SlowShareReads++;
      if (stopsAt >= 0 && answered >= stopsAt)
        for (int i = 0; i < 6000 && SlowShareMilliseconds > 0; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(SlowShareMilliseconds.load()));
    }
    if (StallReads && name.find("/unanswering") != std::string::npos)
    {
      const int stalled = StalledReads++;
      if (stalled < 4)
        StalledThreads[stalled] = static_cast<pid_t>(::gettid());
      for (int i = 0; i < 6000 && StallReads; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return real(fd, buffer, bytes);
}

// The reader process code starts helpers by posix_spawn: this program's
// own (exported to the libraries, see CMakeLists.txt) starts the stand-in
// where the DICOM helper is asked for.
extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
  using Spawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                        char* const[], char* const[]);
  static const auto real = reinterpret_cast<Spawn>(::dlsym(RTLD_NEXT, "posix_spawn"));
  const std::string program = path;
  const std::string helper = "/VrexDICOMHelper";
  const bool replaced = !StandIn.empty() && program.size() >= helper.size() &&
                        program.compare(program.size() - helper.size(), helper.size(), helper) == 0;
  const bool late = replaced && StartDelaySeconds > 0;
  if (late)
    std::this_thread::sleep_for(std::chrono::seconds(StartDelaySeconds.load()));
  const int error = real(pid, replaced ? StandIn.c_str() : path, actions, attributes, argv, envp);
  if (late && error == 0)
    LateStarted = *pid;
  return error;
}

namespace
{
class vrexDICOMHelperAnswers : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_Folder = fs::temp_directory_path() / ("vrexDICOMHelperAnswers." + std::to_string(::getpid()));
    // Three slices of 64 x 64 (8 KB each).
    auto volume = vrex::dicomtest::ShortImage::New();
    vrex::dicomtest::ShortImage::SizeType size = { { 64, 64, 3 } };
    volume->SetRegions(size);
    volume->Allocate();
    for (std::size_t i = 0; i < 64u * 64u * 3u; ++i)
      volume->GetBufferPointer()[i] = static_cast<short>(i % 1000);
    vrex::dicomtest::WriteSeries(volume, (m_Folder / "series").string(), "1.2.826.0.1.3680043.2.1125.88.109",
                                 { { "a.dcm", {} }, { "b.dcm", {} }, { "c.dcm", {} } });
    m_Mode = (m_Folder / "mode").string();
    Behave("none");
    ::setenv("VREX_DICOM_STAND_IN_MODE", m_Mode.c_str(), 1);
    StandIn = VREX_DICOM_STAND_IN;
  }

  void TearDown() override
  {
    StandIn.clear();
    ::unsetenv("VREX_DICOM_STAND_IN_MODE");
    std::error_code error;
    fs::remove_all(m_Folder, error);
  }

  void Behave(const std::string& mode) { std::ofstream(m_Mode) << mode; }
  std::string File(const char* name) const { return (m_Folder / "series" / name).string(); }

  fs::path m_Folder;
  std::string m_Mode;
};

TEST_F(vrexDICOMHelperAnswers, AnswersThisProgramCannotUseAreRefusedByName)
{
  const std::string unusable = "the reader sent an answer this program cannot use (";
  const std::string header = "Cannot read the DICOM file \"" + File("a.dcm") + "\": " + unusable;
  const std::string member = "\"" + File("b.dcm") + "\" could not be read: " + unusable;
  const std::string pixels = "Cannot read the pixels of the DICOM file \"" + File("a.dcm") + "\": " + unusable;
  // The block of the series' pixels comes with its last slice.
  const std::string block = "Cannot read the pixels of the DICOM file \"" + File("c.dcm") + "\": " + unusable;
  struct Case
  {
    const char* mode;
    std::string said;
  };
  const std::string closed = "the reader closed its answer channel before it finished and was ended";
  const std::string wrap = "2 bytes per pixel x 2147483647 x 2147483647 x 4 is beyond any memory)";
  const Case cases[] = {
    { "header close", "Cannot read the DICOM file \"" + File("a.dcm") + "\": " + closed + "." },
    { "header phases", header + "more than 256 phases for one item)." },
    { "header huge", header + "a message of 4611686018427387904 bytes, more than the 67108864 a message may have)." },
    { "header wrap", header + wrap + "." },
    { "member close", "\"" + File("b.dcm") + "\" could not be read: " + closed },
    { "member wrap", member + wrap },
    { "pixels close", "Cannot read the pixels of the DICOM file \"" + File("a.dcm") + "\": " + closed + "." },
    { "pixels phases", pixels + "more than 256 phases for one item)." },
    { "pixels huge", pixels + "a message of 4611686018427387904 bytes, more than the 67108864 a message may have)." },
    { "pixels small", block + "its 24576 bytes of pixels are more than the 4096 bytes of shared memory it sent)." },
    { "pixels unsealed", block + "its shared memory is not sealed against growing and shrinking)." },
    { "pixels writable", block + "its shared memory is not sealed against writing)." },
    { "header emptylut", header + "a Modality LUT of 0 entries)." },
    { "member emptylut", member + "a Modality LUT of 0 entries)" },
    { "header widelut", header + "a Modality LUT entry beyond its 8 bits)." },
    { "header fewframes", header + "the functional groups of 2 frames for 3 frames)." },
  };

  for (const Case& c : cases)
  {
    Behave(c.mode);
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    try
    {
      vrex::DICOMReaderService::ReadSeries(File("a.dcm"));
      ADD_FAILURE() << c.mode << ": the read succeeded";
    }
    catch (const vrex::Exception& e)
    {
      text = e.GetDescription();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(std::string::npos, text.find(c.said)) << c.mode << ": " << text;
    // Within the read's time limit (30 s for these small files).
    EXPECT_LT(seconds, 30.0) << c.mode;
    Behave("none");
    const vrex::Image::Pointer image = vrex::DICOMReaderService::ReadSeries(File("b.dcm"));
    EXPECT_EQ(3u, image->GetDimension(2)) << c.mode;
  }
}

// A helper whose error is a text of 64 KB or 64 MB: the refusal names the
// file, with the helper's text cut to what a person reads.
TEST_F(vrexDICOMHelperAnswers, AnErrorTextOfAnyLengthIsCutWhereItArrives)
{
  const std::string ellipsis = "\xE2\x80\xA6";
  for (const char* mode : { "header error64k", "header error64m", "pixels error64k", "pixels error64m" })
  {
    Behave(mode);
    std::string text;
    try
    {
      vrex::DICOMReaderService::ReadSeries(File("a.dcm"));
      ADD_FAILURE() << mode << ": the read succeeded";
    }
    catch (const vrex::Exception& e)
    {
      text = e.GetDescription();
      EXPECT_LE(vrex::UserTextOf(e).size(), vrex::MostReadableTextBytes) << mode;
    }
    EXPECT_NE(std::string::npos, text.find("DICOM file \"" + File("a.dcm") + "\": xxxxxxxx")) << mode << ": "
                                                                                             << text.substr(0, 300);
    EXPECT_NE(std::string::npos, text.find(ellipsis)) << mode;
    EXPECT_LE(text.size(), 2 * vrex::MostReadableTextBytes) << mode;
    Behave("none");
    EXPECT_EQ(3u, vrex::DICOMReaderService::ReadSeries(File("b.dcm"))->GetDimension(2)) << mode;
  }
}

// A stalled helper is ended at the time limit of every reader (its base of
// 30 s shortened to 2 s here, the files' share below 0.1 s), once: a stall
// at the header while the reader's confidence is told is the read's
// refusal, not the start of another helper. The refusal names the limit.
TEST_F(vrexDICOMHelperAnswers, AStalledHelperIsEndedOnceAtTheLimitItsRefusalNames)
{
  vrex::detail::SetReadTimeLimitBaseSeconds(2);
  struct Case
  {
    const char* mode;
    std::string said;
    bool load; // through the program's loading (the readers' confidence first)
  };
  const std::string stalled = "the reader did not finish within 2 s";
  const Case cases[] = {
    { "pixels stall",
      "Cannot read the pixels of the DICOM file \"" + File("a.dcm") + "\": " + stalled +
        " (it was reading its pixel data).",
      false },
    { "header stall", "Cannot read the DICOM file \"" + File("a.dcm") + "\": " + stalled + " (it was reading its header).",
      true },
    { "pixels stall",
      "Cannot read the pixels of the DICOM file \"" + File("a.dcm") + "\": " + stalled +
        " (it was reading its pixel data).",
      true },
  };
  for (const Case& c : cases)
  {
    Behave(c.mode);
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    try
    {
      if (c.load)
        vrex::IOUtil::Load(File("a.dcm"));
      else
        vrex::DICOMReaderService::ReadSeries(File("a.dcm"));
      ADD_FAILURE() << c.mode << ": the read succeeded";
    }
    catch (const vrex::Exception& e)
    {
      text = e.GetDescription();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t said = text.find(c.said);
    EXPECT_NE(std::string::npos, said) << c.mode << ": " << text;
    EXPECT_EQ(std::string::npos, text.find(stalled, said + c.said.size())) << c.mode << ": refused twice: " << text;
    EXPECT_GE(seconds, 2.0) << c.mode;
    EXPECT_LT(seconds, 3.5) << c.mode;
  }
  vrex::detail::SetReadTimeLimitBaseSeconds(30);
}

// The other files of a series are read within one time limit, that of all
// of them (its base shortened to 2 s here): a series whose six other files
// each stall is refused once, at that limit, naming the first; the next
// read works.
TEST_F(vrexDICOMHelperAnswers, ASeriesOfStalledFilesIsRefusedOnceAtItsLimit)
{
  auto volume = vrex::dicomtest::ShortImage::New();
  vrex::dicomtest::ShortImage::SizeType size = { { 8, 8, 7 } };
  volume->SetRegions(size);
  volume->Allocate();
  volume->FillBuffer(7);
  std::vector<vrex::dicomtest::SeriesFile> files;
  for (int k = 0; k < 7; ++k)
    files.push_back({ "s" + std::to_string(k) + ".dcm", {} });
  vrex::dicomtest::WriteSeries(volume, (m_Folder / "stalled").string(), "1.2.826.0.1.3680043.2.1125.88.113", files);
  const std::string path = (m_Folder / "stalled" / "s0.dcm").string();
  vrex::detail::SetReadTimeLimitBaseSeconds(2);
  Behave("member stall");
  const std::string stalled = "the reader did not finish within 2 s";
  const auto start = std::chrono::steady_clock::now();
  std::string text;
  try
  {
    vrex::DICOMReaderService::ReadSeries(path, false, true);
    ADD_FAILURE() << "the read succeeded";
  }
  catch (const vrex::Exception& e)
  {
    text = e.GetDescription();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string said = "Cannot read the DICOM series of \"" + path + "\": \"" +
                           (m_Folder / "stalled" / "s1.dcm").string() + "\" could not be read: " + stalled +
                           " (it was reading its header), the time limit of all the files of the series.";
  EXPECT_EQ(said, text);
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 3.5);
  Behave("none");
  EXPECT_EQ(7u, vrex::DICOMReaderService::ReadSeries(path)->GetDimension(2));
  vrex::detail::SetReadTimeLimitBaseSeconds(30);
}

// A file whose read does not answer (a stalled mount) while this program
// looks at its first bytes to choose its reader is refused by name at the
// time limit of a read (its base shortened to 2 s here), and the look's
// thread, left behind, holds up nothing: a read of another file works
// meanwhile, and a cancelled read ends its wait at once. The look at the
// other files of a series' folder keeps the same limit.
TEST_F(vrexDICOMHelperAnswers, AFileThatDoesNotAnswerTheLookAtItIsRefusedAtTheLimit)
{
  fs::create_directories(m_Folder / "unanswering");
  const std::string path = (m_Folder / "unanswering" / "a.dcm").string();
  fs::copy_file(File("a.dcm"), path);
  vrex::detail::SetReadTimeLimitBaseSeconds(2);
  StalledReads = 0;
  StallReads = true;
  const auto start = std::chrono::steady_clock::now();
  std::string text;
  try
  {
    vrex::IOUtil::Load(path);
    ADD_FAILURE() << "the read succeeded";
  }
  catch (const vrex::Exception& e)
  {
    text = e.GetDescription();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ("Unable to load file: " + path +
              "\n  The file did not answer within 2 s when it was looked at to choose its reader (a mount that does "
              "not answer?): it is not read.",
            text);
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 3.0);
  EXPECT_EQ(1, StalledReads.load());
  // Another file reads while the look at the first one still stalls.
  const auto other = std::chrono::steady_clock::now();
  const auto data = vrex::IOUtil::Load(File("b.dcm"));
  ASSERT_EQ(1u, data.size());
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - other).count(), 2.0);
  // A cancelled read of it ends its wait at once.
  vrex::ReadCancellation cancellation;
  auto read = std::async(std::launch::async, [&cancellation, &path]() {
    const vrex::ReadCancellation::Scope scope(cancellation);
    return vrex::IOUtil::Load(path);
  });
  for (int i = 0; i < 1000 && StalledReads < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(2, StalledReads.load());
  const auto cancelled = std::chrono::steady_clock::now();
  cancellation.Cancel();
  EXPECT_THROW(read.get(), vrex::ReadCancelled);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count(), 0.5);
  // A file of a series that does not answer the look at the folder's
  // files refuses the series at the same limit.
  fs::create_directories(m_Folder / "quiet");
  const std::string given = (m_Folder / "quiet" / "a.dcm").string();
  fs::copy_file(File("a.dcm"), given);
  fs::copy_file(File("b.dcm"), m_Folder / "quiet" / "unanswering-b.dcm");
  const auto series = std::chrono::steady_clock::now();
  try
  {
    vrex::DICOMReaderService::ReadSeries(given);
    ADD_FAILURE() << "the series read succeeded";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_EQ("Cannot read the DICOM series of \"" + given +
                "\": its folder did not answer within 2 s when its files were looked at (a mount that does not "
                "answer?).",
              e.GetDescription());
  }
  const double seriesSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - series).count();
  EXPECT_GE(seriesSeconds, 2.0);
  EXPECT_LT(seriesSeconds, 3.0);
  EXPECT_EQ(3, StalledReads.load());
  // Once the files answer, the looks left behind end.
  StallReads = false;
  for (int k = 0; k < 3; ++k)
  {
    const fs::path thread = "/proc/self/task/" + std::to_string(StalledThreads[k].load());
    for (int i = 0; i < 1000 && fs::exists(thread); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(thread)) << "the look " << k << " is left";
  }
  vrex::detail::SetReadTimeLimitBaseSeconds(30);
}

// The look at a series' folder opens each file once and waits within the
// base time limit of a read (shortened to 2 s here) for each answer, not for
// all of them: a series of 160 files on a share that answers each read in
// 25 ms (4 s in all, as 2,000 files in 20 ms each are 40 s against 30 s)
// loads whole; when the share stops answering after 40 files, the series is
// refused at the base limit after its last answer.
TEST_F(vrexDICOMHelperAnswers, AFolderOnASlowShareIsLookedAtWholeAndOneThatStopsIsRefused)
{
  constexpr int Files = 160;
  auto volume = vrex::dicomtest::ShortImage::New();
  vrex::dicomtest::ShortImage::SizeType size = { { 8, 8, Files } };
  volume->SetRegions(size);
  volume->Allocate();
  for (std::size_t i = 0; i < 64u * Files; ++i)
    volume->GetBufferPointer()[i] = static_cast<short>(i / 64);
  std::vector<vrex::dicomtest::SeriesFile> files;
  for (int k = 0; k < Files; ++k)
    files.push_back({ "s" + std::to_string(1000 + k) + ".dcm", {} });
  vrex::dicomtest::WriteSeries(volume, (m_Folder / "slowshare").string(), "1.2.826.0.1.3680043.2.1125.88.120",
                               files);
  const std::string path = (m_Folder / "slowshare" / "s1000.dcm").string();
  vrex::detail::SetReadTimeLimitBaseSeconds(2);
  SlowShareReads = 0;
  SlowShareStopsAt = -1;
  SlowShareMilliseconds = 25;
  const auto start = std::chrono::steady_clock::now();
  vrex::Image::Pointer image;
  EXPECT_NO_THROW(image = vrex::DICOMReaderService::ReadSeries(path));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(image);
  EXPECT_EQ(static_cast<unsigned int>(Files), image->GetDimension(2));
  // Each of the other files read once (the marker), in more than the base.
  EXPECT_EQ(Files - 1, SlowShareReads.load());
  EXPECT_GT(seconds, 0.025 * (Files - 1));
  const auto* values = static_cast<const short*>(image->GetVolumeData(0)->GetData());
  for (int k = 0; k < Files; ++k)
    EXPECT_EQ(k, values[64 * k]) << k;

  SlowShareReads = 0;
  SlowShareStopsAt = 40;
  const auto stop = std::chrono::steady_clock::now();
  std::string text;
  try
  {
    vrex::DICOMReaderService::ReadSeries(path);
    ADD_FAILURE() << "the read succeeded";
  }
  catch (const vrex::Exception& e)
  {
    text = e.GetDescription();
  }
  const double stopped = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
  EXPECT_EQ("Cannot read the DICOM series of \"" + path +
              "\": its folder did not answer within 2 s when its files were looked at (a mount that does not "
              "answer?).",
            text);
  EXPECT_GE(stopped, 40 * 0.025 + 2.0);
  EXPECT_LT(stopped, 40 * 0.025 + 3.5);
  SlowShareMilliseconds = 0;
  vrex::detail::SetReadTimeLimitBaseSeconds(30);
}

// The helpers that say they stall (see the stand-in), by process id.
std::vector<pid_t> StalledHelpers(const fs::path& folder)
{
  std::vector<pid_t> helpers;
  for (const auto& entry : fs::directory_iterator(folder))
  {
    const std::string name = entry.path().filename().string();
    const std::string mark = "mode.stalled.";
    if (name.rfind(mark, 0) == 0)
      helpers.push_back(static_cast<pid_t>(std::stol(name.substr(mark.size()))));
  }
  return helpers;
}

// A cancelled read of a long series whose header scan (several helpers at
// once, in threads of their own) stalls: every scanning helper is ended at
// once, reaped, and the read is refused as cancelled.
TEST_F(vrexDICOMHelperAnswers, ACancelledHeaderScanOfALongSeriesEndsItsHelpers)
{
  auto volume = vrex::dicomtest::ShortImage::New();
  vrex::dicomtest::ShortImage::SizeType size = { { 8, 8, 70 } };
  volume->SetRegions(size);
  volume->Allocate();
  volume->FillBuffer(7);
  std::vector<vrex::dicomtest::SeriesFile> files;
  for (int k = 0; k < 70; ++k)
    files.push_back({ "s" + std::to_string(100 + k) + ".dcm", {} });
  vrex::dicomtest::WriteSeries(volume, (m_Folder / "long").string(), "1.2.826.0.1.3680043.2.1125.88.112", files);
  Behave("member stall");
  vrex::ReadCancellation cancellation;
  const std::string path = (m_Folder / "long" / "s100.dcm").string();
  auto read = std::async(std::launch::async, [&cancellation, &path]() {
    const vrex::ReadCancellation::Scope scope(cancellation);
    return vrex::DICOMReaderService::ReadSeries(path);
  });
  // Two helpers scan 69 files.
  for (int i = 0; i < 1000 && StalledHelpers(m_Folder).size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<pid_t> stalled = StalledHelpers(m_Folder);
  ASSERT_EQ(2u, stalled.size());
  const auto cancelled = std::chrono::steady_clock::now();
  cancellation.Cancel();
  EXPECT_THROW(read.get(), vrex::ReadCancelled);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
  EXPECT_LT(seconds, 0.5);
  // Ended and reaped.
  for (const pid_t helper : stalled)
    EXPECT_TRUE(::kill(helper, 0) != 0 && errno == ESRCH) << "the helper " << helper << " is left";
}

// A start of a helper that hangs (here 11 s) is given up after 10 s: the
// read is refused with that, the next read starts its helper at once (the
// hung start holds up nothing else), and the helper started late is ended
// once it has started.
TEST_F(vrexDICOMHelperAnswers, AHelperThatDoesNotStartInTimeIsGivenUp)
{
  // No idle helper to take.
  vrex::detail::EndIdleHelpers(
    vrex::detail::ProgramBesideLibrary(reinterpret_cast<const void*>(&vrex::DICOMReaderService::ReadSeries),
                                       "VrexDICOMHelper"));
  StartDelaySeconds = 11;
  LateStarted = -1;
  const auto start = std::chrono::steady_clock::now();
  std::string text;
  try
  {
    vrex::DICOMReaderService::ReadSeries(File("a.dcm"));
    ADD_FAILURE() << "the read succeeded";
  }
  catch (const vrex::Exception& e)
  {
    text = e.GetDescription();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  StartDelaySeconds = 0;
  EXPECT_NE(std::string::npos, text.find("Cannot read the DICOM file \"" + File("a.dcm") +
                                         "\": no process could be started to read it (it did not start within 10 s)."))
    << text;
  EXPECT_GE(seconds, 10.0);
  EXPECT_LT(seconds, 11.0);
  const auto next = std::chrono::steady_clock::now();
  const vrex::Image::Pointer image = vrex::DICOMReaderService::ReadSeries(File("b.dcm"));
  EXPECT_EQ(3u, image->GetDimension(2));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - next).count(), 0.9);
  // The late helper is ended once it has started.
  for (int i = 0; i < 400 && LateStarted < 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const pid_t late = LateStarted;
  ASSERT_GT(late, 0);
  for (int i = 0; i < 300 && ::kill(late, 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(::kill(late, 0) != 0 && errno == ESRCH) << "the late helper " << late << " is left";
}

TEST_F(vrexDICOMHelperAnswers, PixelsArriveInTheHelpersSharedMemory)
{
  const vrex::Image::Pointer image = vrex::DICOMReaderService::ReadSeries(File("c.dcm"));
  ASSERT_EQ(3u, image->GetDimension(2));
  const vrex::ImageDataItem::Pointer pixels = image->GetChannelData(0);
  ASSERT_TRUE(pixels);
  ASSERT_EQ(64u * 64u * 3u * 2u, pixels->GetSize());
  EXPECT_TRUE(vrex::testing::InReaderMemory(pixels->GetData())) << "the pixels were copied";
  const auto* values = static_cast<const short*>(pixels->GetData());
  for (std::size_t i = 0; i < 64u * 64u * 3u; ++i)
    ASSERT_EQ(static_cast<short>(i % 1000), values[i]) << i;
}
} // namespace
