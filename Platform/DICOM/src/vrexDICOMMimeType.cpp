/*
 * Recognises DICOM files by two tests together, the base class's check of the path and the marker
 * inside the file, which callers can also test alone.
 */
#include "vrexDICOMMimeType.h"

#include <cstring>
#include <fstream>

namespace vrex
{
DICOMMimeType::DICOMMimeType()
  : CustomMimeType(NAME())
{
  SetCategory(CATEGORY());
  SetComment("DICOM files");
  for (const char* extension : { "dcm", "DCM", "ima", "" })
    AddExtension(extension);
}

DICOMMimeType::~DICOMMimeType() = default;

const char* DICOMMimeType::NAME()
{
  return "application/dicom";
}

const char* DICOMMimeType::CATEGORY()
{
  return "DICOM";
}

bool DICOMMimeType::HasDICOMMarker(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  char marker[4] = {};
  // The marker follows a 128-byte preamble, so a file shorter than 132 bytes, or one that cannot
  // be opened, gives false.
  if (!file.seekg(128) || !file.read(marker, sizeof marker))
    return false;
  return std::memcmp(marker, "DICM", sizeof marker) == 0;
}

bool DICOMMimeType::AppliesTo(const std::string& path) const
{
  // The marker is read only once the base class accepts the path.
  return CustomMimeType::AppliesTo(path) && HasDICOMMarker(path);
}

DICOMMimeType* DICOMMimeType::Clone() const
{
  return new DICOMMimeType(*this);
}
} // namespace vrex
