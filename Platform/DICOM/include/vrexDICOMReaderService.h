#ifndef VREXDICOMREADERSERVICE_H
#define VREXDICOMREADERSERVICE_H

#include "vrexDICOMExports.h"

#include <vrexAbstractFileReader.h>
#include <vrexImage.h>

namespace vrex
{
// The DICOM reader "VREX DICOM Reader v2 (autoselect)" (mime type
// DICOMMimeType). Given one file it reads the whole series the file belongs
// to into one image:
//
// - The series is the set of DICOM files (by the marker at byte 128) in the
//   file's directory with its SeriesInstanceUID (0020,000E); other series
//   there are left out. Of the other files only that UID is read, so that
//   no other file of the directory is decoded (a damaged or exotic file
//   there could take the process down inside GDCM). A file without that
//   UID, a stream input and a multi-frame file are read alone. Other files
//   of the given file's SOP instance (0008,0018), copies of it in other
//   encodings, say, are left out.
// - Slices are sorted along the slice normal (ImageOrientationPatient ×
//   ImagePositionPatient; files without positions by file name), as ITK's
//   GDCMSeriesFileNames sorts them, and read with ITK's GDCMImageIO, so geometry,
//   rescale slope and intercept and the pixel type are ITK's (the geometry
//   of an ITK ImageSeriesReader over the same files).
// - Several temporal positions (0020,0100) become time steps in ascending
//   order; each must be a complete volume on the grid of the first. A
//   step's time bounds come from its files' acquisition times (0008,0032),
//   in ms relative to the first step, when every step has one and they
//   increase (the last step lasts as long as the one before); otherwise the
//   steps are proportional, 0 ms onwards, 1 ms each.
// - Every non-binary element of every file (file meta group included; VR
//   other than OB, OW, OF, OD, OL, OV, UN and SQ) becomes the data property
//   "DICOM.GGGG.EEEE" (upper-case hex), a TemporoSpatialStringProperty with
//   the file's value at (time step, slice), trailing padding removed.
//
// Slices of differing size, orientation, pixel spacing or pixel type, an
// irregular slice spacing, time steps on different grids and unreadable
// files are a vrex::Exception naming the file. Files are checked for
// completeness before GDCM parses them (GDCM stops the process on some
// truncated files), so a truncated file is a clear error too.
//
// The confidence is Supported for a DICOM file whose header GDCM reads and
// whose pixels ITK's GDCM image IO can deliver (one or three samples of 8,
// 16 or 32 bits), PartiallySupported for a damaged or truncated DICOM file
// (so that reading it reports the damage when no other reader takes it),
// Unsupported otherwise.
class VREXDICOM_EXPORT DICOMReaderService : public AbstractFileReader
{
public:
  DICOMReaderService();
  ~DICOMReaderService() override;

  ConfidenceLevel GetReaderConfidenceLevel() const override;
  DICOMReaderService* Clone() const override;

  static const char* DESCRIPTION(); // "VREX DICOM Reader v2 (autoselect)"

  // The series of the DICOM file at path as described above; with
  // singleFile only that file.
  static Image::Pointer ReadSeries(const std::string& path, bool singleFile = false);
  // "DICOM.GGGG.EEEE".
  static std::string PropertyKey(unsigned int group, unsigned int element);

protected:
  DICOMReaderService(const DICOMReaderService& other);
  std::vector<BaseData::Pointer> DoRead() override;
};
} // namespace vrex

#endif
