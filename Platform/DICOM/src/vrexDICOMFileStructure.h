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
// orders, nested sequences; a deflated data set must be one complete
// deflate stream of no more than deflate reaches, and is walked inflated).
// False, with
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
  // The fragments after the basic offset table.
  std::uint64_t fragments = 0;
};
// Which image of which series a file is, as far as its structure can be
// walked: a damaged file may still tell that it belongs to another series
// (or to none), or that it is a copy of an image already read.
struct DICOMIdentity
{
  // The walk passed where the SeriesInstanceUID (0020,000E) stands: the
  // UID is the file's (empty: it has none).
  bool seriesKnown = false;
  std::string seriesInstanceUID;
  std::string sopInstanceUID; // (0008,0018), where the walk reached it
};
// identity, when given, tells it (also when the check fails; not for a
// deflated data set).
bool CheckDICOMFileStructure(const std::string& path, std::string& problem, bool* pixelData = nullptr,
                             DICOMPixelDataLayout* layout = nullptr, DICOMIdentity* identity = nullptr);
} // namespace detail
} // namespace vrex

#endif
