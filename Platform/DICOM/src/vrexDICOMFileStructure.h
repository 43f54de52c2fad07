#ifndef VREXDICOMFILESTRUCTURE_H
#define VREXDICOMFILESTRUCTURE_H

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
// orders, nested sequences; a deflated data set is not walked). False, with
// the problem described, when the file is damaged. pixelData, when given,
// tells whether the data set holds pixel data (a deflated one is assumed to).
bool CheckDICOMFileStructure(const std::string& path, std::string& problem, bool* pixelData = nullptr);
} // namespace detail
} // namespace vrex

#endif
