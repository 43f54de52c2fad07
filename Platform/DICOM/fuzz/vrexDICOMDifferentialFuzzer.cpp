// Differential fuzz entry point of the DICOM decoding path: the bytes as a
// DICOM file in a folder of its own, read by the DICOM reader (its helper's
// work decodes with GDCM in this process, see vrexDICOMInThisProcess.h; in
// the corpus test, VREX_FUZZ_THROUGH_HELPER, the helper itself). Wherever the reader accepts the file, ITK 5.2's plain
// read of it (GDCMImageIO, in a child process that may crash) must have read
// it without an error or a warning of missing data and give the same size, geometry (the
// in-plane spacing the file's Pixel Spacing where it has one) and values; anything else stops the run (abort), so that libFuzzer keeps the
// input. Where the reader deliberately differs from ITK (see the
// differential test's table: MONOCHROME1 values, 16-bit palettes, 32-bit
// big endian values),
// only size and geometry are compared. pydicom (the python reference
// process, its own decoders only) must read an accepted file too, with the
// same size and values in the modality's units, unless it lacks the file's
// codec.

#include "vrexDICOMReaderService.h"
#include "vrexDICOMReferenceImage.h"
#ifndef VREX_FUZZ_THROUGH_HELPER
#include "vrexDICOMInThisProcess.h"
#endif

#include <vrexException.h>
#include <vrexReferenceProcess.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>

namespace
{
std::string Property(const vrex::Image* image, const char* key)
{
  const vrex::BaseProperty::Pointer property = image->GetProperty(key);
  return property ? property->GetValueAsString() : std::string();
}

// Where the reader and pydicom part today, and why; such an input is
// reported, not a finding, until the reader is mended and the case is taken
// off here. nullptr where pydicom's read must agree.
const char* KnownPydicomDisagreement(const vrex::testing::ReferenceImage& pydicom)
{
  // A decimal string (Image Orientation, Rescale Intercept ...) with a word
  // that is no number: pydicom refuses the file, GDCM takes a default.
  if (!pydicom.read && (pydicom.error.find("could not convert string to float") != std::string::npos ||
                        pydicom.error.find("did not contain a loop with signature matching types") != std::string::npos))
    return "a decimal string that is no number is replaced by a default";
  // A file without a required element of its pixels (Samples per Pixel):
  // pydicom refuses it, GDCM takes a default.
  if (!pydicom.read && pydicom.error.find("required elements are missing") != std::string::npos)
    return "a file without a required pixel element loads with GDCM's default";
  return nullptr;
}

[[noreturn]] void Finding(const std::string& what)
{
  std::fprintf(stderr, "differential finding: %s\n", what.c_str());
  std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
#ifndef VREX_FUZZ_THROUGH_HELPER
  vrex::fuzz::AnswerDICOMReadsInThisProcess();
#endif
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories("dicom-differential", error);
  const std::string path = "dicom-differential/input.dcm";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  vrex::Image::Pointer image;
  try
  {
    image = vrex::DICOMReaderService::ReadSeries(path, true);
  }
  catch (const vrex::Exception&)
  {
    return 0; // refused: nothing to compare
  }
  vrex::testing::ReferenceImage ours;
  try
  {
    ours = vrex::dicomtest::AsReference(image);
  }
  catch (const std::exception& e)
  {
    Finding(std::string("the reader's image has no values: ") + e.what());
  }
  const vrex::testing::ReferenceImage itk = vrex::testing::ReadWithPlainItkInChild(path);
  if (!itk.read)
    Finding("the reader accepted a file that ITK's plain read refuses: " + itk.error);
  // GDCM warns of missing geometry or a corrected bit depth as well; the
  // warnings of data it did not have are these.
  for (const char* missing : { "Truncat", "too much data", "too short", "not enough", "Could not decode",
                               "Failed", "failed" })
    if (itk.warnings.find(missing) != std::string::npos)
      Finding("the reader accepted a file whose data ITK's plain read lacks: " + itk.warnings);
  const std::string photometric = Property(image, "DICOM.0028.0004");
  const bool monochrome1 = photometric.find("MONOCHROME1") != std::string::npos ||
                           photometric.find("PALETTE COLOR") != std::string::npos;
  const bool bigEndian32 = Property(image, "DICOM.0002.0010").find("1.2.840.10008.1.2.2") != std::string::npos &&
                           Property(image, "DICOM.0028.0100").find("32") != std::string::npos;
  vrex::testing::ReferenceImage compared = itk;
  // The pixel spacing is the file's Pixel Spacing wherever it has one (the
  // reader's one rule for every kind of image), which ITK takes for some
  // kinds only.
  double row = 0;
  double column = 0;
  char separator = 0;
  std::istringstream pixelSpacing(Property(image, "DICOM.0028.0030"));
  pixelSpacing.imbue(std::locale::classic());
  if (pixelSpacing >> row >> separator >> column && separator == '\\' && row > 0 && column > 0 &&
      compared.spacing.size() >= 2)
  {
    compared.spacing[0] = column;
    compared.spacing[1] = row;
  }
  if (monochrome1 || bigEndian32)
  {
    compared.values = ours.values;
    compared.components = ours.components;
  }
  const std::string difference = vrex::testing::FirstDifference(ours, compared);
  if (!difference.empty())
    Finding("the reader and ITK's plain read differ: " + difference);
  const vrex::testing::ReferenceImage pydicom = vrex::testing::SharedReferenceProcess().Read("pydicom", path);
  if (const char* known = KnownPydicomDisagreement(pydicom))
  {
    std::fprintf(stderr, "known disagreement with pydicom: %s\n", known);
    return 0;
  }
  if (!pydicom.read && !vrex::testing::LacksFeature(pydicom))
    Finding("the reader accepted a file that pydicom refuses: " + pydicom.error);
  const std::string fromPydicom = pydicom.read ? vrex::testing::ValueDifference(ours, pydicom, 1e-6) : "";
  if (!fromPydicom.empty())
    Finding("the reader and pydicom differ: " + fromPydicom);
  return 0;
}
