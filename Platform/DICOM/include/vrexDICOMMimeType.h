#ifndef VREXDICOMMIMETYPE_H
#define VREXDICOMMIMETYPE_H

#include "vrexDICOMExports.h"

#include <vrexCustomMimeType.h>

namespace vrex
{
// The file type of DICOM files: "application/dicom", category "DICOM",
// extensions dcm, DCM, ima and none (file names without an extension, as
// scanners write them). It applies to a file only when the name fits and
// the file holds the DICOM preamble marker "DICM" at byte 128, so that a
// ".dcm" file of another kind is not claimed.
class VREXDICOM_EXPORT DICOMMimeType : public CustomMimeType
{
public:
  DICOMMimeType();
  ~DICOMMimeType() override;

  bool AppliesTo(const std::string& path) const override;
  DICOMMimeType* Clone() const override;

  static const char* NAME();     // "application/dicom"
  static const char* CATEGORY(); // "DICOM"

  // The file opens and holds "DICM" at byte 128.
  static bool HasDICOMMarker(const std::string& path);
};
} // namespace vrex

#endif
