// Image files are read in the reader process: the image is the one the same
// read gives in this process, its pixels lie in the shared memory the helper
// decoded into, and a helper that is killed or aborts inside a decoder costs
// that read alone, refused by name, with the next read working.
#include "vrexException.h"
#include "vrexExceptionText.h"
#include "vrexIOUtil.h"
#include "vrexItkImageIO.h"
#include "vrexReadableText.h"
#include "vrexReadCancellation.h"
#include "vrexReaderProcess.h"
#include "vrexPlatformDiagnostics.h"

#include "crgAddressSpaceLimit.h"
#include "vrexReaderMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

class vrexImageReaderProcess : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_Folder = fs::temp_directory_path() / ("vrexImageReaderProcess." + std::to_string(::getpid()));
    fs::create_directories(m_Folder);
    // Every reader process this test starts has the test's inflate, which
    // acts only on the markers in the folder.
    ::setenv("VREX_READER_TEST_MARKERS", m_Folder.c_str(), 1);
    ::setenv("LD_PRELOAD", VREX_READER_TEST_SHIM, 1);
  }

  void TearDown() override
  {
    ::unsetenv("LD_PRELOAD");
    std::error_code error;
    fs::remove_all(m_Folder, error);
  }

  // A ramp image of the pixel type, sizes (time last when four) and spacing.
  std::string Write(const std::string& name, const vrex::PixelType& type, std::vector<unsigned int> sizes)
  {
    auto image = vrex::Image::New();
    image->Initialize(type, static_cast<unsigned int>(sizes.size()), sizes.data());
    auto block = image->GetChannelData(0);
    auto* bytes = static_cast<unsigned char*>(block->GetData());
    for (std::size_t i = 0; i < block->GetSize(); ++i)
      bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    const std::string path = (m_Folder / name).string();
    vrex::ItkImageIO::WriteImageFile(image, path);
    return path;
  }

  void Mark(const std::string& name) { std::ofstream(m_Folder / name) << name; }
  void Unmark(const std::string& name)
  {
    fs::remove(m_Folder / name);
    std::error_code error;
    if (name == "stalled")
      for (const auto& entry : fs::directory_iterator(m_Folder, error))
        if (entry.path().filename().string().rfind("stalled.", 0) == 0)
          std::ofstream(entry.path(), std::ios::trunc);
  }
  bool Marked(const std::string& name) const
  {
    if (name != "stalled")
      return fs::exists(m_Folder / name);
    // The reader, in its sandbox, makes no file: it tells of its stall in
    // "stalled.<process id>", which its inflate opened as it started.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_Folder, error))
      if (entry.path().filename().string().rfind("stalled.", 0) == 0 && fs::file_size(entry.path(), error) > 0)
        return true;
    return false;
  }

  fs::path m_Folder;
};

using vrex::testing::InReaderMemory;

// The reader process this process started (one at a time here); -1 when
// there is none.
pid_t ReaderProcess()
{
  for (const auto& entry : fs::directory_iterator("/proc"))
  {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(VrexImageReader") == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid())
      return static_cast<pid_t>(std::stoi(name));
  }
  return -1;
}

TEST_F(vrexImageReaderProcess, ReadsWhatTheSameReadGivesHereIntoSharedMemory)
{
  const std::string files[] = {
    Write("volume.nii.gz", vrex::PixelType(itk::IOPixelEnum::SCALAR, itk::IOComponentEnum::SHORT, 1), { 96, 80, 40 }),
    Write("series.nrrd", vrex::PixelType(itk::IOPixelEnum::SCALAR, itk::IOComponentEnum::FLOAT, 1), { 16, 12, 8, 5 }),
    Write("colour.png", vrex::PixelType(itk::IOPixelEnum::RGB, itk::IOComponentEnum::UCHAR, 3), { 20, 10 }),
    Write("colour_alpha.tif", vrex::PixelType(itk::IOPixelEnum::RGBA, itk::IOComponentEnum::UCHAR, 4), { 20, 10 }),
    Write("colour_alpha16.tif", vrex::PixelType(itk::IOPixelEnum::RGBA, itk::IOComponentEnum::USHORT, 4), { 20, 10 }),
  };
  // The TIFF decoder's RGB with an extra sample crosses as RGBA of four
  // components.
  for (const std::string& path : { files[3], files[4] })
    EXPECT_EQ(itk::IOPixelEnum::RGBA, vrex::ItkImageIO::ReadImageFile(path)->GetPixelType(0).GetPixelType()) << path;
  for (const std::string& path : files)
  {
    vrex::ItkImageIO::MetaData isolated;
    vrex::ItkImageIO::MetaData here;
    const vrex::Image::Pointer a = vrex::ItkImageIO::ReadImageFile(path, &isolated);
    const vrex::Image::Pointer b = vrex::ItkImageIO::ReadImageFileInThisProcess(path, &here);
    EXPECT_EQ(here, isolated) << path;
    ASSERT_EQ(b->GetPixelType(0), a->GetPixelType(0)) << path;
    ASSERT_EQ(b->GetDimension(), a->GetDimension()) << path;
    for (unsigned int i = 0; i < b->GetDimension(); ++i)
      EXPECT_EQ(b->GetDimension(static_cast<int>(i)), a->GetDimension(static_cast<int>(i))) << path;
    const auto& ma = a->GetGeometry(0)->GetIndexToWorldTransform()->GetMatrix();
    const auto& mb = b->GetGeometry(0)->GetIndexToWorldTransform()->GetMatrix();
    for (unsigned int r = 0; r < 3; ++r)
    {
      EXPECT_EQ(b->GetGeometry(0)->GetOrigin()[r], a->GetGeometry(0)->GetOrigin()[r]) << path;
      for (unsigned int c = 0; c < 3; ++c)
        EXPECT_EQ(mb[r][c], ma[r][c]) << path;
    }
    EXPECT_EQ(vrex::ItkImageIO::BoundsOfTimeGeometry(b->GetTimeGeometry()),
              vrex::ItkImageIO::BoundsOfTimeGeometry(a->GetTimeGeometry()))
      << path;
    const auto pixelsA = a->GetChannelData(0);
    const auto pixelsB = b->GetChannelData(0);
    ASSERT_EQ(pixelsB->GetSize(), pixelsA->GetSize()) << path;
    EXPECT_EQ(0, std::memcmp(pixelsB->GetData(), pixelsA->GetData(), pixelsB->GetSize())) << path;
    EXPECT_TRUE(InReaderMemory(pixelsA->GetData())) << path << ": the pixels were copied";
  }
}

// A reader process killed in the middle of a read (stalled inside zlib's
// inflate), and one that aborts inside it: each is a refusal naming the file
// and what happened, and the next read has a reader of its own.
TEST_F(vrexImageReaderProcess, AReaderThatIsKilledOrAbortsIsARefusalByName)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  const std::string path =
    Write("volume.nii.gz", vrex::PixelType(itk::IOPixelEnum::SCALAR, itk::IOComponentEnum::SHORT, 1), { 64, 64, 32 });
  struct Case
  {
    const char* marker;
    const char* said;
  };
  const Case cases[] = { { "stall", "the reader ended with signal 9 (killed) while reading its" },
                         { "abort", "the reader ended with signal 6 (abort) while reading its" } };
  for (const Case& c : cases)
  {
    Mark(c.marker);
    auto read = std::async(std::launch::async, [&path]() { return vrex::ItkImageIO::ReadImageFile(path); });
    if (std::string(c.marker) == "stall")
    {
      for (int i = 0; i < 2000 && !Marked("stalled"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(Marked("stalled"));
      const pid_t reader = ReaderProcess();
      ASSERT_GT(reader, 0);
      ::kill(reader, SIGKILL);
    }
    try
    {
      read.get();
      ADD_FAILURE() << c.marker << ": the read succeeded";
    }
    catch (const vrex::Exception& e)
    {
      const std::string text = e.what();
      EXPECT_NE(std::string::npos, text.find(path)) << text;
      EXPECT_NE(std::string::npos, text.find(c.said)) << text;
    }
    Unmark(c.marker);
    Unmark("stalled");
    const vrex::Image::Pointer image = vrex::ItkImageIO::ReadImageFile(path);
    EXPECT_EQ(64u, image->GetDimension(0)) << c.marker;
  }
}
// A reader that answers what cannot be (stood in for by a library preloaded
// into the helper): sizes whose product wraps, pixels beyond the shared
// memory it sent, an unknown component type. Each is refused by name, and
// the next read has a sound reader.
TEST_F(vrexImageReaderProcess, AnAnswerThatCannotBeIsRefusedByName)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  const std::string path =
    Write("small.nrrd", vrex::PixelType(itk::IOPixelEnum::SCALAR, itk::IOComponentEnum::UCHAR, 1), { 8, 8, 2 });
  const std::string unusable = "the reader sent an answer this program cannot use (";
  struct Case
  {
    const char* standIn;
    std::string said;
  };
  const Case cases[] = {
    { "wrapping sizes", unusable + "1 bytes per pixel x 65536 x 65536 x 65536 x 65536 is beyond any memory)" },
    { "pixels beyond the memory", unusable + "its 1000000 bytes of pixels are more than the 4096 bytes" },
    { "unknown component", unusable + "a pixel of the unknown component type 99)" },
    { "a spacing of 1e200", ": its spacing 1e+200 along axis 0 is not within the 1e-30 to 1e30 mm of an image's grid." },
    { "parallel axes", ": its direction axes span no volume" },
  };
  for (const Case& c : cases)
  {
    // The stand-in is in the helpers started from now on.
    vrex::detail::EndIdleHelpers(VREX_IMAGE_READER_HELPER);
    ::setenv("LD_PRELOAD", VREX_READER_STAND_IN_LIBRARY, 1);
    ::setenv("VREX_READER_STAND_IN", c.standIn, 1);
    try
    {
      vrex::ItkImageIO::ReadImageFile(path);
      ADD_FAILURE() << c.standIn << ": the read succeeded";
    }
    catch (const vrex::Exception& e)
    {
      const std::string text = e.what();
      EXPECT_NE(std::string::npos, text.find("Cannot read the image \"" + path + "\"")) << text;
      EXPECT_NE(std::string::npos, text.find(c.said)) << text;
    }
    ::unsetenv("VREX_READER_STAND_IN");
    ::setenv("LD_PRELOAD", VREX_READER_TEST_SHIM, 1);
    // The refusal ended the stand-in: this read has a sound helper.
    const vrex::Image::Pointer image = vrex::ItkImageIO::ReadImageFile(path);
    EXPECT_EQ(8u, image->GetDimension(0)) << c.standIn;
  }
}

// A reader whose error is a text of 64 KB or 64 MB (stood in for as above):
// the refusal names the file, with the reader's text cut to what a person
// reads, as the reading says it and as a user is told it.
TEST_F(vrexImageReaderProcess, ALongErrorTextIsCutWhereItArrives)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  const std::string path =
    Write("small.nrrd", vrex::PixelType(itk::IOPixelEnum::SCALAR, itk::IOComponentEnum::UCHAR, 1), { 8, 8, 2 });
  const std::string ellipsis = "\xE2\x80\xA6";
  for (const char* standIn : { "an error of 64 KB", "an error of 64 MB" })
  {
    vrex::detail::EndIdleHelpers(VREX_IMAGE_READER_HELPER);
    ::setenv("LD_PRELOAD", VREX_READER_STAND_IN_LIBRARY, 1);
    ::setenv("VREX_READER_STAND_IN", standIn, 1);
    std::string refusal;
    try
    {
      vrex::ItkImageIO::ReadImageFile(path);
      ADD_FAILURE() << standIn << ": the read succeeded";
    }
    catch (const vrex::Exception& e)
    {
      refusal = e.what();
    }
    std::string user;
    try
    {
      vrex::IOUtil::Load(path);
      ADD_FAILURE() << standIn << ": the load succeeded";
    }
    catch (const vrex::Exception& e)
    {
      user = vrex::UserTextOf(e);
    }
    ::unsetenv("VREX_READER_STAND_IN");
    ::setenv("LD_PRELOAD", VREX_READER_TEST_SHIM, 1);
    const std::string said = "Cannot read the image \"" + path + "\": xxxxxxxx";
    EXPECT_EQ(0u, refusal.find(said)) << refusal.substr(0, 200);
    EXPECT_NE(std::string::npos, refusal.find(ellipsis)) << standIn;
    EXPECT_LE(refusal.size(), said.size() + vrex::MostReadableTextBytes) << standIn;
    EXPECT_NE(std::string::npos, user.find(said)) << user.substr(0, 200);
    EXPECT_LE(user.size(), vrex::MostReadableTextBytes) << standIn;
    // The next read has a sound reader.
    EXPECT_EQ(8u, vrex::ItkImageIO::ReadImageFile(path)->GetDimension(0)) << standIn;
  }
}

// A sound image whose reader warned with a text of almost 64 MB, or 100,000
// times (stood in for as above): the log gets at most a hundred of them,
// and a note of the rest, each cut to what a person reads, with its
// control bytes written out (the text after a NUL stays); the read takes
// seconds, and the next read has a sound reader.
TEST_F(vrexImageReaderProcess, TheWarningsOfAReadAreBoundedWhereTheyArrive)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  const std::string path =
    Write("small.nrrd", vrex::PixelType(itk::IOPixelEnum::SCALAR, itk::IOComponentEnum::UCHAR, 1), { 8, 8, 2 });
  for (const char* standIn : { "a warning of 64 MB", "100000 warnings" })
  {
    vrex::detail::EndIdleHelpers(VREX_IMAGE_READER_HELPER);
    ::setenv("LD_PRELOAD", VREX_READER_STAND_IN_LIBRARY, 1);
    ::setenv("VREX_READER_STAND_IN", standIn, 1);
    std::vector<std::string> logged;
    std::mutex mutex;
    vrex::platform::Diagnostics::SetSink([&](vrex::platform::Diagnostics::Level, const std::string& text) {
      const std::lock_guard<std::mutex> lock(mutex);
      logged.push_back(text);
    });
    const auto start = std::chrono::steady_clock::now();
    vrex::Image::Pointer image;
    EXPECT_NO_THROW(image = vrex::ItkImageIO::ReadImageFile(path)) << standIn;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    vrex::platform::Diagnostics::SetSink(vrex::platform::Diagnostics::Sink());
    ::unsetenv("VREX_READER_STAND_IN");
    ::setenv("LD_PRELOAD", VREX_READER_TEST_SHIM, 1);
    ASSERT_TRUE(image) << standIn;
    EXPECT_EQ(8u, image->GetDimension(0)) << standIn;
    EXPECT_LT(seconds, 10.0) << standIn;
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_LE(logged.size(), 101u) << standIn;
    std::size_t warned = 0;
    for (const std::string& text : logged)
    {
      EXPECT_LE(text.size(), vrex::MostReadableTextBytes) << standIn;
      if (text.find("after the NUL") == std::string::npos)
        continue;
      ++warned;
      EXPECT_EQ(0u, text.find("\\x1b[2J\\x0d\\x08\\x00after the NUL www")) << text.substr(0, 80);
      EXPECT_EQ(std::string::npos, text.find('\x1b')) << standIn;
      EXPECT_EQ(std::string::npos, text.find('\0')) << standIn;
    }
    EXPECT_EQ(std::string(standIn) == "100000 warnings" ? 100u : 1u, warned) << standIn;
    if (std::string(standIn) == "100000 warnings")
      EXPECT_NE(std::string::npos, logged.back().find("99900 more messages")) << logged.back();
    else
      EXPECT_NE(std::string::npos, logged.back().find(std::to_string((std::size_t(64) << 20) - 4096) + " bytes in all"))
        << logged.back().substr(0, 200);
    EXPECT_EQ(8u, vrex::ItkImageIO::ReadImageFile(path)->GetDimension(0)) << standIn;
  }
}

// A named pipe where a header names its data (a NRRD "data file:", the
// ".img" of an Analyze pair, the SPM ".mat" beside it) is refused by its
// name at once: no reader opens it, which would wait for a writer.
TEST_F(vrexImageReaderProcess, APipeNamedByAHeaderIsRefusedByName)
{
  const fs::path folder = m_Folder / "pipes";
  fs::create_directories(folder);
  std::ofstream(folder / "detached.nhdr") << "NRRD0004\ntype: unsigned char\ndimension: 2\nsizes: 4 4\n"
                                             "encoding: raw\ndata file: detached.raw\n\n";
  // An Analyze header of 4 x 4 bytes (Analyze 7.5: sizeof_hdr 348, dim,
  // datatype 2, bitpix 8, pixdim 1).
  std::string header(348, '\0');
  const auto put16 = [&header](std::size_t at, std::int16_t value) { std::memcpy(&header[at], &value, 2); };
  const auto putFloat = [&header](std::size_t at, float value) { std::memcpy(&header[at], &value, 4); };
  const std::int32_t size = 348;
  std::memcpy(&header[0], &size, 4);
  header[38] = 'r';
  put16(40, 2);
  put16(42, 4);
  put16(44, 4);
  put16(46, 1);
  put16(70, 2);
  put16(72, 8);
  for (std::size_t i = 0; i < 4; ++i)
    putFloat(76 + 4 * i, 1.0f);
  std::ofstream(folder / "pair.hdr", std::ios::binary) << header;
  std::ofstream(folder / "withmat.hdr", std::ios::binary) << header;
  std::ofstream(folder / "withmat.img", std::ios::binary) << std::string(16, '\x05');
  struct Case
  {
    const char* file;
    const char* pipe;
  };
  const Case cases[] = { { "detached.nhdr", "detached.raw" }, { "pair.hdr", "pair.img" }, { "withmat.hdr", "withmat.mat" } };
  for (const Case& c : cases)
  {
    const std::string pipe = (folder / c.pipe).string();
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600)) << pipe;
    const auto start = std::chrono::steady_clock::now();
    std::string refusal;
    try
    {
      vrex::IOUtil::Load((folder / c.file).string());
      ADD_FAILURE() << c.file << ": the load succeeded";
    }
    catch (const vrex::Exception& e)
    {
      refusal = vrex::UserTextOf(e);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0) << c.file;
    EXPECT_NE(std::string::npos, refusal.find(pipe + "\" is a named pipe (FIFO), not a regular file")) << refusal;
  }
}

// A stalled read of a header whose compressed data lie in a data file of
// another name (NRRD "data file:", MetaImage ElementDataFile) is refused at
// the limit that the data file's size gives: the base (1 s here) and one
// second for each 8 MB of its 16 MiB of incompressible pixels.
TEST_F(vrexImageReaderProcess, AStalledReadOfADetachedDataFileHasTheLimitOfItsSize)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  unsigned int sizes[] = { 256, 256, 256 };
  auto image = vrex::Image::New();
  image->Initialize(vrex::PixelType(itk::IOPixelEnum::SCALAR, itk::IOComponentEnum::UCHAR, 1), 3, sizes);
  auto* bytes = static_cast<unsigned char*>(image->GetChannelData(0)->GetData());
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < image->GetChannelData(0)->GetSize(); ++i)
  {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<unsigned char>(state >> 24);
  }
  struct Case
  {
    const char* header;
    const char* data;    // the data file ITK writes beside it
    const char* field;   // the header's line that names it
  };
  const Case cases[] = {
    { "detached.nhdr", "detached.raw.gz", "data file: " },
    { "detached.mhd", "detached.zraw", "ElementDataFile = " },
  };
  vrex::detail::SetReadTimeLimitBaseSeconds(1);
  for (const Case& c : cases)
  {
    const std::string path = (m_Folder / c.header).string();
    vrex::ItkImageIO::WriteImageFile(image, path);
    // The data file under a name of its own, which the header names.
    fs::rename(m_Folder / c.data, m_Folder / "pixels.dat");
    std::ifstream in(path);
    std::ostringstream header;
    for (std::string line; std::getline(in, line);)
      header << (line.rfind(c.field, 0) == 0 ? c.field + std::string("pixels.dat") : line) << "\n";
    in.close();
    std::ofstream(path) << header.str();
    const double dataBytes = static_cast<double>(fs::file_size(m_Folder / "pixels.dat"));
    ASSERT_GT(dataBytes, 15.9 * 1024 * 1024) << c.header;
    const double limit = 1.0 + (dataBytes + static_cast<double>(fs::file_size(path))) / (8.0 * 1024 * 1024);
    char said[64];
    std::snprintf(said, sizeof said, "the reader did not finish within %.0f s", limit);
    Mark("stall");
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    try
    {
      vrex::ItkImageIO::ReadImageFile(path);
      ADD_FAILURE() << c.header << ": the read succeeded";
    }
    catch (const vrex::Exception& e)
    {
      text = e.what();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Unmark("stall");
    Unmark("stalled");
    EXPECT_NE(std::string::npos, text.find(said)) << c.header << ": " << text;
    EXPECT_GE(seconds, limit - 0.05) << c.header;
    EXPECT_LT(seconds, limit + 1.5) << c.header;
    fs::remove(m_Folder / "pixels.dat");
  }
  vrex::detail::SetReadTimeLimitBaseSeconds(30);
}

// A loaded image keeps no descriptor: 1,100 images are held at once under a
// limit of 1,024 descriptors.
TEST_F(vrexImageReaderProcess, ImagesHeldAtOnceKeepNoDescriptor)
{
  rlimit saved{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &saved));
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 1024)
    GTEST_SKIP() << "the hard limit of descriptors is below 1,024";
  const std::string path =
    Write("tiny.nrrd", vrex::PixelType(itk::IOPixelEnum::SCALAR, itk::IOComponentEnum::SHORT, 1), { 4, 3, 2 });
  rlimit limit = saved;
  limit.rlim_cur = 1024;
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &limit));
  std::vector<vrex::Image::Pointer> images;
  std::string problem;
  for (int i = 0; i < 1100 && problem.empty(); ++i)
  {
    try
    {
      images.push_back(vrex::ItkImageIO::ReadImageFile(path));
    }
    catch (const vrex::Exception& e)
    {
      problem = "image " + std::to_string(i) + ": " + e.what();
    }
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ("", problem);
  ASSERT_EQ(1100u, images.size());
  for (const auto& image : images)
    EXPECT_TRUE(InReaderMemory(image->GetChannelData(0)->GetData()));
}

// A read whose reader process stalls, cancelled from another thread: the
// reader is ended and reaped, the read is refused as cancelled, and a read
// that starts after the cancellation starts no reader and is refused too.
TEST_F(vrexImageReaderProcess, ACancelledReadEndsItsReaderAndIsRefused)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  const std::string path =
    Write("stalls.nii.gz", vrex::PixelType(itk::IOPixelEnum::SCALAR, itk::IOComponentEnum::SHORT, 1), { 64, 64, 32 });
  Mark("stall");
  vrex::ReadCancellation cancellation;
  auto read = std::async(std::launch::async,
                         [&path, &cancellation]()
                         {
                           const vrex::ReadCancellation::Scope scope(cancellation);
                           return vrex::ItkImageIO::ReadImageFile(path);
                         });
  for (int i = 0; i < 2000 && !Marked("stalled"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(Marked("stalled"));
  const pid_t reader = ReaderProcess();
  ASSERT_GT(reader, 0);
  cancellation.Cancel();
  try
  {
    read.get();
    ADD_FAILURE() << "the cancelled read succeeded";
  }
  catch (const std::exception& e)
  {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("the read was cancelled")) << e.what();
  }
  // Ended and reaped: the process is gone, not a zombie.
  EXPECT_EQ(-1, ::kill(reader, 0));
  EXPECT_EQ(ESRCH, errno);
  EXPECT_EQ(-1, ReaderProcess());

  Unmark("stall");
  Unmark("stalled");
  auto later = std::async(std::launch::async,
                          [&path, &cancellation]()
                          {
                            const vrex::ReadCancellation::Scope scope(cancellation);
                            return vrex::ItkImageIO::ReadImageFile(path);
                          });
  EXPECT_THROW(later.get(), vrex::ReadCancelled);
  EXPECT_FALSE(Marked("stalled"));
  // Without the cancellation in place the same thread reads again.
  const vrex::Image::Pointer image = vrex::ItkImageIO::ReadImageFile(path);
  EXPECT_EQ(64u, image->GetDimension(0));
}
} // namespace
