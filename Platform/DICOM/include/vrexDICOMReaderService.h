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
//   there are left out. Of the other files only that UID is read. A file
//   without that UID, a stream input and a multi-frame file are read
//   alone. Files of other echoes (Echo Numbers, Echo Time) or image types
//   (the Image Type's first value and its magnitude, phase, real and
//   imaginary marks) are series of their own, named in a warning. Copies of
//   an image (its SOP instance (0008,0018) at its position) count once,
//   with a warning; files of one SOP instance at other positions are the
//   slices they hold, with a warning naming the UID. The folder is listed
//   and each file opened once, each within the base time limit of a read
//   after the answer before it.
// - The pixel spacing is the Pixel Spacing (or a frame's Pixel Measures)
//   for every kind of image, else the Imager Pixel Spacing over the
//   Estimated Radiographic Magnification Factor, with a warning; else
//   ITK's, with a warning where that is 1 mm. A multi-frame ultrasound,
//   secondary capture or X-ray cine without positions is one 2D image over
//   its frames, timed by its Frame Time Vector or Frame Time (else 1 s
//   steps, with a warning).
// - GDCM parses and decodes in the helper program VrexDICOMHelper beside
//   the library, started without a fork of the program (GDCM, as Debian
//   builds it, stops the process on some damaged files), one helper run for
//   the given file's header, one for the rest of its series and one for
//   the pixels of all its slices: a file on which the helper dies, runs out
//   of its memory budget or takes too long (30 s and one more for each 8 MB
//   of the file, for its header and its pixels alike, from the request or
//   the end of the file before on) is refused, and so is one of which the
//   helper sends what no sound helper does (see RunIsolated; and sizes
//   whose product overflows or differs from the bytes they take, shared
//   memory smaller than the pixels: "the reader sent an answer this program
//   cannot use (...)"); so is a series with such a file, or with a damaged
//   file of it or of a series that cannot be told (see ReadSeries). Before, each file's structure is walked (every element, item
//   and the pixel data within the file, known value representations, a
//   file meta group that ends where its group length says), the value
//   representations and ranges of the image attributes are checked, and a
//   file whose header asks for more pixels than it can deliver (by what
//   its transfer syntax's codec reaches) is refused, and so is one whose
//   native Pixel Data element holds fewer bytes than its pixels need, one
//   whose compressed pixel data do not start with a frame header of their
//   codec that declares the header's size and samples, and one whose
//   deflated data set is no complete deflate stream; the image must fit in
//   what this program may still use (its address-space limit) and the
//   computer's memory. The helper decodes the slices into one block of
//   shared memory, made once the first slice is decoded and sealed against
//   resizing, and against writing when it is handed over with the last
//   slice, which becomes the image's pixels without a copy. A Modality LUT
//   of no entries or of more than its descriptor allows is refused as an
//   answer this program cannot use. The header scan of a long series runs
//   in threads of the read, within its cancellation.
// - Values are the stored values through the modality LUT (ITK's rescale;
//   an enhanced image's per-frame Pixel Value Transformations, which stand
//   over a top-level Modality LUT Sequence, ignored with a warning),
//   MONOCHROME1 ones too (ITK's GDCM image IO would invert them; the
//   photometric interpretation is the DICOM.0028.0004 property); pixels of
//   1 bit are 0 and 1, frames packed without padding; a PALETTE COLOR
//   image whose palette has 16-bit entries is 16-bit RGB through its
//   palette; elements out of tag order and RLE colour pixels of more than 8
//   bits (which GDCM decodes in the wrong order) are refused, and so are a
//   photometric interpretation the standard does not define or that does
//   not fit Samples per Pixel, Bits Stored beyond Bits Allocated, a High
//   Bit other than Bits Stored - 1, and a rescale slope or intercept that
//   is not one finite number, a slope of 0, or one of them alone. Where
//   GDCM needs a corrected copy of a file, it is made in memory, never in
//   a temporary folder.
// - Slices whose rescales make ITK's GDCM image IO choose different pixel
//   types (whole and fractional slopes and intercepts) are read as one
//   image of float (double where a slice's type does not fit in float),
//   each slice with its own rescale.
// - Files of the series that cannot be slices of one image with the given
//   file (another size, orientation, pixel spacing or pixel type) are left
//   out with a warning naming them; each of them opens as an image of its
//   own files.
// - Slices are sorted along the slice normal (ImageOrientationPatient ×
//   ImagePositionPatient; files without positions by file name), as ITK's
//   GDCMSeriesFileNames sorts them, and read with ITK's GDCMImageIO, so geometry,
//   rescale slope and intercept and the pixel type are ITK's (the geometry
//   of an ITK ImageSeriesReader over the same files).
// - RT doses (files with a DoseGridScaling (3004,000E)) are read in Gy: the
//   stored values times the scaling, as double. A single-frame dose without
//   a Number of Frames or frame offsets is read as one frame.
// - Several temporal positions (0020,0100; a frame's Temporal Position
//   Index or Dimension Index Value of time) become time steps in ascending
//   order; each must be a complete volume on the grid of the first. Slices
//   that repeat at their positions without them are told into time points
//   by the first of Acquisition (Date)Time, Trigger Time, Acquisition
//   Number, Frame Reference Time and Content Time that gives every
//   position's slices distinct times, as many at each; slices at one
//   position that none tells apart are refused by name. A step's time
//   bounds come from the first of those times (the one that told the points
//   apart first) that gives every step a time of its own, increasing (ms
//   relative to the first step; the last step lasts as long as the one
//   before); Acquisition and Content Times of one date that pass midnight
//   are taken modulo 24 h, with a warning. Otherwise the steps are the
//   temporal positions taken as seconds (1 s each), and a warning names
//   each time read and what it holds.
// - Every non-binary element of every file (file meta group included; VR
//   other than OB, OW, OF, OD, OL, OV, UN and SQ) becomes the data property
//   "DICOM.GGGG.EEEE" (upper-case hex), a TemporoSpatialStringProperty with
//   the file's value at (time step, slice), trailing padding removed.
//
// An irregular slice spacing, time steps on different grids, unreadable
// files and files beside it that cannot be opened are a vrex::Exception
// naming the file; where files left out of the
// series as unreadable cause the fault, the text names them and why first
// ("\"…\" could not be read: …. Without it, …").
//
// The confidence is Supported for a DICOM file whose header GDCM reads and
// whose pixels ITK's GDCM image IO can deliver (one or three samples of 8,
// 16 or 32 bits), PartiallySupported for a damaged or truncated DICOM file
// (so that reading it reports the damage when no other reader takes it),
// Unsupported otherwise. A file whose helper stopped (stalled, ended) while
// the confidence was told is refused with that at its read, without a
// second helper: a read stalls once, at the limit its refusal names.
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
  // A file beside it that cannot be opened (no permission, a link to a
  // missing file) or parsed so far as its SeriesInstanceUID, or a damaged
  // file of the series, may be a slice of it: the series is refused,
  // naming it and why, or, with leaveOutUnreadable (the reader option
  // LEAVE_OUT_UNREADABLE_FILES(), a bool), read without it and a warning
  // names it. A damaged copy of the file at path (its SOP instance) is
  // left out with a warning.
  static Image::Pointer ReadSeries(const std::string& path, bool singleFile = false, bool leaveOutUnreadable = false);
  // "Leave out unreadable files of the series".
  static const char* LEAVE_OUT_UNREADABLE_FILES();
  // "DICOM.GGGG.EEEE".
  static std::string PropertyKey(unsigned int group, unsigned int element);

protected:
  DICOMReaderService(const DICOMReaderService& other);
  std::vector<BaseData::Pointer> DoRead() override;

private:
  // How the helper stopped on the file while the confidence was told; empty
  // when it did not.
  mutable std::string m_ConfidenceStop;
};
} // namespace vrex

#endif
