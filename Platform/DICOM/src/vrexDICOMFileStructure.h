#ifndef VREXDICOMFILESTRUCTURE_H
#define VREXDICOMFILESTRUCTURE_H

#include <cstdint>
#include <string>

namespace vrex
{
namespace detail
{
// Checks that the DICOM file at path (preamble, "DICM", file meta group and
// data set) is complete: every element, item and the pixel data end within
// the file. GDCM stops the process on some truncated files (assertions),
// so files are checked before GDCM sees them. The element structure is
// walked without reading values (implicit and explicit VR, both byte
// orders, nested sequences; a deflated data set is not walked, but must be
// one complete deflate stream of no more than deflate reaches). False, with
// the problem described, when the file is damaged. pixelData, when given,
// tells whether the data set holds pixel data (a deflated one is assumed to).
// layout, when given, tells where the data set's pixel data lie.
constexpr std::uint64_t UnknownPixelDataBytes = UINT64_MAX;
struct DICOMPixelDataLayout
{
  // The length of a native Pixel Data element; UnknownPixelDataBytes where
  // the pixel data are encapsulated, deflated or absent.
  std::uint64_t nativeBytes = UnknownPixelDataBytes;
  // The first fragment after the basic offset table of encapsulated pixel
  // data: its offset in the file and length (0: none).
  std::uint64_t firstFragmentOffset = 0;
  std::uint32_t firstFragmentLength = 0;
};
bool CheckDICOMFileStructure(const std::string& path, std::string& problem, bool* pixelData = nullptr,
                             DICOMPixelDataLayout* layout = nullptr);
} // namespace detail
} // namespace vrex

#endif
