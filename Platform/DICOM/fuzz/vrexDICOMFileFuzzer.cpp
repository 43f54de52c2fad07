// Fuzz entry point: the bytes as a DICOM file in a folder of its own, beside
// a sound file of pydicom's test set (when installed), so that the series
// look groups the input with another file. The structure check, the
// reader's confidence and the reading of the file's series go through the
// reader service; through the helper, the sound neighbour's series is read
// too (its pixels handed over beside a damaged file). In vrexDICOMFileFuzzer the
// service's requests are answered in this process by the helper's own work
// (AnswerDICOMRequest, see vrexDICOMInThisProcess.h), so that coverage and
// the sanitizers see GDCM's parsing and decoding; in vrexDICOMHelperFuzzer (VREX_FUZZ_THROUGH_HELPER)
// they go to the helper program as in the product, which fuzzes the hand-over
// itself, and no input may end this process. Every read either delivers an
// image or fails with a vrex::Exception.

#include "vrexDICOMFileStructure.h"
#include "vrexDICOMReadQuietly.h"
#include "vrexDICOMReaderService.h"
#ifndef VREX_FUZZ_THROUGH_HELPER
#include "vrexDICOMInThisProcess.h"
#endif

#include <vrexException.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
const char* const SoundNeighbour = "/usr/lib/python3/dist-packages/pydicom/data/test_files/MR_small.dcm";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  namespace fs = std::filesystem;
#ifndef VREX_FUZZ_THROUGH_HELPER
  vrex::fuzz::AnswerDICOMReadsInThisProcess();
#endif
  std::error_code error;
  // The sound neighbour is copied once; the input is a new file each time
  // (truncating the last one would make the file system write it out when
  // it is closed, at a cost larger than the read's).
  static const bool withNeighbour = [] {
    std::error_code failed;
    fs::create_directories("dicom-input", failed);
    return fs::copy_file(SoundNeighbour, "dicom-input/sound.dcm", fs::copy_options::overwrite_existing, failed);
  }();
  const std::string path = "dicom-input/input.dcm";
  fs::remove(path, error);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::string problem;
  vrex::detail::CheckDICOMFileStructure(path, problem);
  {
    vrex::DICOMReaderService reader;
    reader.SetInput(path);
    reader.GetConfidenceLevel();
  }
  vrex::fuzz::ReadSeriesQuietly(path);
#ifdef VREX_FUZZ_THROUGH_HELPER
  // In this process the same sound read each time would reach nothing new
  // at two thirds of an input's time.
  if (withNeighbour)
    vrex::fuzz::ReadSeriesQuietly("dicom-input/sound.dcm");
#else
  (void)withNeighbour;
#endif
  return 0;
}
