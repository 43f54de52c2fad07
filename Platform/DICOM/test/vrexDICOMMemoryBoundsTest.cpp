// The memory a DICOM file's pixels take is checked before the image is
// allocated: against what the program may still use under its address-space
// limit (ulimit -v, prlimit --as), so that a file the computer could hold
// but the program may not is refused by name, never with "std::bad_alloc".
#include <crgTestHelpers.h>

#include <vrexException.h>
#include <vrexImage.h>
#include <vrexIOUtil.h>
#include <vrexMemoryLimit.h>
#include <vrexPreferenceListReaderOptionsFunctor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// An address-space limit of this process's present size plus headroom for
// as long as the object lives.
class AddressSpaceLimit
{
public:
  explicit AddressSpaceLimit(std::uint64_t headroom)
  {
    ::getrlimit(RLIMIT_AS, &m_Before);
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit limit = m_Before;
    limit.rlim_cur = static_cast<rlim_t>(pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + headroom);
    m_Set = ::setrlimit(RLIMIT_AS, &limit) == 0;
  }
  ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_Before); }
  bool IsSet() const { return m_Set; }

private:
  rlimit m_Before{};
  bool m_Set = false;
};

// 200 blank frames of 1024 x 1024 at 16 bits in JPEG-LS: 419 MB of pixels
// in a file of 40 KB, within what the codec reaches.
TEST(vrexDICOMMemoryBounds, PixelsBeyondWhatTheProgramMayUseAreRefusedByName)
{
  fs::create_directories("blank");
  const std::string path = "blank/blank_1024x1024x200_jpegls.dcm";
  fs::copy_file(std::string(VREX_DICOM_TEST_DATA_DIR) + "/blank_1024x1024x200_jpegls.dcm", path,
                fs::copy_options::overwrite_existing);
  std::string text;
  {
    AddressSpaceLimit limit(std::uint64_t(128) << 20);
    ASSERT_TRUE(limit.IsSet());
    text = crg::testing::thrownDescription<vrex::Exception>([&] {
      const vrex::PreferenceListReaderOptionsFunctor options({ "VREX DICOM Reader v2 (autoselect)" }, { "" });
      vrex::IOUtil::Load(path, options);
    });
  }
  EXPECT_NE(std::string::npos, text.find("Cannot read the DICOM series of \"" + path + "\": its 419430400 bytes of "
                                         "pixels need more memory than this program may use"))
    << text;
  EXPECT_EQ(std::string::npos, text.find("bad_alloc")) << text;
}
// The same file without a limit, on a computer that can hold it, loads:
// the helper's budget covers what GDCM takes to decode it (its own buffer
// and its collected frames beside the answer).
TEST(vrexDICOMMemoryBounds, AFileTheComputerCanHoldLoads)
{
  // The pixels here, GDCM's decoded frames and the slice the helper sends.
  if (vrex::MemoryLeftBytes() < (std::uint64_t(3) << 30))
    GTEST_SKIP() << "this program has less than 3 GiB of memory left: " << vrex::MemoryFiguresText();
  fs::create_directories("whole");
  const std::string path = "whole/blank_1024x1024x200_jpegls.dcm";
  fs::copy_file(std::string(VREX_DICOM_TEST_DATA_DIR) + "/blank_1024x1024x200_jpegls.dcm", path,
                fs::copy_options::overwrite_existing);
  const vrex::PreferenceListReaderOptionsFunctor options({ "VREX DICOM Reader v2 (autoselect)" }, { "" });
  std::vector<vrex::BaseData::Pointer> data;
  ASSERT_NO_THROW(data = vrex::IOUtil::Load(path, options));
  ASSERT_EQ(1u, data.size());
  const auto* image = dynamic_cast<const vrex::Image*>(data[0].GetPointer());
  ASSERT_TRUE(image);
  EXPECT_EQ(1024u, image->GetDimension(0));
  EXPECT_EQ(1024u, image->GetDimension(1));
  EXPECT_EQ(200u, image->GetDimension(2));
  const vrex::ImageDataItem::Pointer volume = image->GetVolumeData(0);
  ASSERT_EQ(std::size_t(419430400), volume->GetSize());
  const char* bytes = static_cast<const char*>(volume->GetData());
  EXPECT_TRUE(std::all_of(bytes, bytes + volume->GetSize(), [](char b) { return b == 0; })) << "a blank file";
}
// Room for the pixels here, but not for the helper's decoding beside them:
// the helper's limit is what this program may still take, and its refusal
// names the file and that limit.
TEST(vrexDICOMMemoryBounds, AHelperBeyondWhatIsLeftIsRefusedWithItsLimit)
{
  fs::create_directories("blank_helper");
  const std::string path = "blank_helper/blank_1024x1024x200_jpegls.dcm";
  fs::copy_file(std::string(VREX_DICOM_TEST_DATA_DIR) + "/blank_1024x1024x200_jpegls.dcm", path,
                fs::copy_options::overwrite_existing);
  std::string text;
  {
    // 419 MB of pixels and 200 MB beside them.
    AddressSpaceLimit limit(std::uint64_t(619) << 20);
    ASSERT_TRUE(limit.IsSet());
    text = crg::testing::thrownDescription<vrex::Exception>([&] {
      const vrex::PreferenceListReaderOptionsFunctor options({ "VREX DICOM Reader v2 (autoselect)" }, { "" });
      vrex::IOUtil::Load(path, options);
    });
  }
  EXPECT_NE(std::string::npos, text.find("Cannot read the pixels of the DICOM file \"" + path +
                                         "\": it needs more memory than it may take (its helper may take "))
    << text;
  EXPECT_EQ(std::string::npos, text.find("bad_alloc")) << text;
}
} // namespace
