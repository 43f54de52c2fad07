#ifndef VREXDICOMFILEHEADER_H
#define VREXDICOMFILEHEADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vrex
{
namespace detail
{
// What the DICOM reader needs of one file's header (everything before the
// pixel data), read with GDCM. A plain value.
struct DICOMFileHeader
{
  std::string path;
  // Why the file could not be read (ReadDICOMFileHeader false).
  std::string problem;
  std::string seriesInstanceUID;
  std::string sopInstanceUID;
  bool hasTemporalPosition = false;
  long temporalPosition = 0;
  bool hasPosition = false;
  double position[3] = { 0, 0, 0 };
  bool hasOrientation = false;
  double orientation[6] = { 1, 0, 0, 0, 1, 0 };
  bool hasAcquisitionTime = false;
  double acquisitionTime = 0; // seconds after midnight
  bool hasPixelData = false; // rows, columns and bits allocated given
  unsigned int samplesPerPixel = 1;
  unsigned int bitsAllocated = 0;
  unsigned int bitsStored = 0; // 0: not given
  // The modality LUT (0028,1053) and (0028,1052): both or neither given.
  bool hasRescale = false;
  double rescaleSlope = 1;
  double rescaleIntercept = 0;
  unsigned int numberOfFrames = 1;
  unsigned int rows = 0;
  unsigned int columns = 0;
  double pixelSpacing[2] = { 0, 0 }; // row spacing, column spacing
  unsigned int pixelRepresentation = 0; // 1: signed
  std::string transferSyntaxUID;
  std::string sopClassUID;
  std::string photometricInterpretation; // (0028,0004)
  bool hasNumberOfFrames = false; // (0028,0008) given
  unsigned int gridFrameOffsets = 0; // values of (3004,000C)
  bool hasDoseGridScaling = false;
  double doseGridScaling = 1; // (3004,000E): stored value x scaling = Gy
  // ITK's GDCM image IO's view of the file (ReadDICOMImageInformation).
  bool hasImageInformation = false;
  unsigned int imageDimension = 0;
  std::size_t dimensions[3] = { 0, 0, 0 };
  double imageOrigin[3] = { 0, 0, 0 };
  double imageSpacing[3] = { 1, 1, 1 };
  double imageDirection[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 }; // column c of axis c: [3 * c + r]
  int ioPixelType = 0;     // itk::IOPixelEnum
  int ioComponentType = 0; // itk::IOComponentEnum
  unsigned int components = 0;
  std::size_t imageBytes = 0;
  // ("DICOM.GGGG.EEEE", value) of every non-binary element, file meta
  // group first, in tag order.
  std::vector<std::pair<std::string, std::string>> tags;

  // Distance of the position along the slice normal of orientation.
  double DistanceAlong(const double orientation[6]) const;
};

// The bytes native (uncompressed) pixel data of header take: rows x columns
// x frames x samples at bits allocated, two thirds of it for YBR_FULL_422
// and YBR_PARTIAL_422 (two luminance values share one pair of chrominance
// values), whole bytes for bits of 1 bit.
std::uint64_t NativePixelDataBytes(const DICOMFileHeader& header);

// Empty when a native Pixel Data element of held bytes holds every pixel of
// header, else why not ("its Pixel Data (7FE0,0010) holds 40 bytes, but its
// …"): a shorter element would leave pixels unread (GDCM fills them with 0
// and only warns).
std::string ShortPixelDataProblem(const DICOMFileHeader& header, std::uint64_t held);

// "DICOM.GGGG.EEEE" (upper-case hex): the data property of a tag.
std::string DICOMPropertyKey(unsigned int group, unsigned int element);

// Reads the header of the DICOM file at path; the tag list only when
// withTags. False, with the problem set, when the file is damaged or GDCM
// cannot parse it.
bool ReadDICOMFileHeader(const std::string& path, DICOMFileHeader& header, bool withTags);

// Adds ITK's GDCM image IO's view of the file (geometry, pixel type) to the
// header; throws a std::exception naming the fault when the IO refuses it.
void ReadDICOMImageInformation(DICOMFileHeader& header);

// The red, green and blue palette of a PALETTE COLOR file whose entries
// have 16 bits (ITK's GDCM image IO keeps their upper 8 bits only): each
// table's first mapped index and its entries.
struct DICOMPalette
{
  long first[3] = { 0, 0, 0 };
  std::vector<std::uint16_t> entries[3];
};

// True, with the palette, when the file of header is a PALETTE COLOR image
// of one sample whose tables (not segmented) have entries of 16 bits; it is
// then read as 16-bit RGB through them (ReadDICOMImageInformation says so).
// Throws on tables that do not fit their descriptors.
bool ReadDICOMPalette16(const DICOMFileHeader& header, DICOMPalette& palette);

// A file with the header's pixels for ITK's GDCM image IO: the file itself,
// or a corrected copy where GDCM would stop on the file as it is (an RT
// dose without a Number of Frames) or, forPixels, would not deliver the
// stored values (MONOCHROME1, see the constructor). The copy lives in
// memory only (an anonymous memory file, opened by its /proc/self/fd path):
// patient data never reach a disk, and nothing is left behind when the
// process is killed. It goes with the object.
class DICOMImageSource
{
public:
  explicit DICOMImageSource(const DICOMFileHeader& header, bool forPixels = false);
  ~DICOMImageSource();
  DICOMImageSource(const DICOMImageSource&) = delete;
  DICOMImageSource& operator=(const DICOMImageSource&) = delete;
  const std::string& Path() const { return m_Path; }

private:
  std::string m_Path;
  int m_MemoryFile = -1;
};

// The pixels of 1 bit of a native (or deflated) file of header as 0 and 1,
// one byte each: the rows x columns x frames bits of its Pixel Data, least
// significant bit first, with no padding between frames (a frame may start
// inside a byte). Throws when the pixel data hold fewer bits.
std::vector<unsigned char> UnpackDICOMBitPixels(const DICOMFileHeader& header);

// Whether header's pixels of 1 bit are unpacked by UnpackDICOMBitPixels
// (native little endian or deflated data) rather than by GDCM.
bool UnpacksDICOMBitPixels(const DICOMFileHeader& header);

// The header as one flat record, and back (throws on a damaged record).
std::string EncodeDICOMFileHeader(const DICOMFileHeader& header);
DICOMFileHeader DecodeDICOMFileHeader(const std::string& record);

// The SeriesInstanceUID (0020,000E) of the DICOM file at path, reading no
// further; false when the file is damaged or GDCM cannot parse it that far.
bool ReadDICOMSeriesInstanceUID(const std::string& path, std::string& uid);

// Seconds after midnight of a DICOM time (TM: "HHMMSS.FFFFFF", also the
// older "HH:MM:SS.FFFFFF", minutes and seconds optional).
bool ParseDICOMTime(const std::string& text, double& seconds);
} // namespace detail
} // namespace vrex

#endif
