// Fuzz entry point: the bytes as a series of several DICOM files in a folder
// of their own. The input is cut before each "DICM" mark that has its
// 128-byte preamble in front of it (at most 8 files; bytes before the first
// mark go to the first file), so that a seed is its files one after the
// other. The series is read as the workbench reads a folder's series (from
// its first file), and again leaving out its unreadable files; the helper's
// work answers the reader in this process (see vrexDICOMInThisProcess.h), or
// the helper itself with VREX_FUZZ_THROUGH_HELPER (the corpus test). Every
// read either delivers an image or fails with a vrex::Exception.

#include "vrexDICOMReadQuietly.h"
#include "vrexDICOMReaderService.h"
#ifndef VREX_FUZZ_THROUGH_HELPER
#include "vrexDICOMInThisProcess.h"
#endif

#include <vrexException.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t Preamble = 128;
constexpr std::size_t MostFiles = 8;

// Where each file of the input starts.
std::vector<std::size_t> FileStarts(const std::uint8_t* data, std::size_t size)
{
  std::vector<std::size_t> starts{ 0 };
  for (std::size_t at = Preamble + 1; at + 4 <= size && starts.size() < MostFiles; ++at)
    if (std::memcmp(data + at, "DICM", 4) == 0 && at - Preamble > starts.back())
      starts.push_back(at - Preamble);
  return starts;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  namespace fs = std::filesystem;
#ifndef VREX_FUZZ_THROUGH_HELPER
  vrex::fuzz::AnswerDICOMReadsInThisProcess();
#endif
  std::error_code error;
  const fs::path folder = "dicom-series";
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  const std::vector<std::size_t> starts = FileStarts(data, size);
  for (std::size_t i = 0; i < starts.size(); ++i)
  {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : size;
    const std::string name = "slice_" + std::to_string(i) + ".dcm";
    std::ofstream((folder / name).string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(data + starts[i]), static_cast<std::streamsize>(end - starts[i]));
  }
  const std::string first = (folder / "slice_0.dcm").string();
  vrex::fuzz::ReadSeriesQuietly(first, false);
  vrex::fuzz::ReadSeriesQuietly(first, true);
  return 0;
}
