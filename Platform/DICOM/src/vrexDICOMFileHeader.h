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
// The times a file (or frame) gives for the time steps of a dynamic series,
// in the order the reader tries them: the first that gives every temporal
// position a time of its own times the steps.
enum DICOMTimeSource
{
  // Acquisition DateTime (0008,002A), or Acquisition Date and Time
  // (0008,0022), (0008,0032); a frame's Frame Acquisition DateTime
  // (0018,9074).
  AcquisitionTimeSource,
  // Trigger Time (0018,1060); a frame's Nominal Cardiac Trigger Delay Time
  // (0020,9153).
  TriggerTimeSource,
  // Frame Reference Time (0054,1300); a frame's Frame Reference DateTime
  // (0018,9151).
  FrameReferenceTimeSource,
  // Content Date and Time (0008,0023), (0008,0033): often the time of the
  // reconstruction, so tried last.
  ContentTimeSource,
  DICOMTimeSources
};

// The slice normal of an Image Orientation (Patient): the row direction
// times the column direction.
void SliceNormal(const double orientation[6], double normal[3]);

// The names of a time source's attributes, for messages.
const char* DICOMTimeSourceName(int source, bool frame);

// What the per-frame and shared functional groups of an enhanced
// multi-frame file give for one of its frames (the per-frame group where
// both give one).
struct DICOMFrame
{
  bool hasPosition = false;
  double position[3] = { 0, 0, 0 }; // Plane Position (0020,9113)
  bool hasOrientation = false;
  double orientation[6] = { 1, 0, 0, 0, 1, 0 }; // Plane Orientation (0020,9116)
  // Pixel Measures (0028,9110): row and column spacing, Spacing Between
  // Slices (or else the Slice Thickness; 0: neither).
  double pixelSpacing[2] = { 0, 0 };
  double sliceSpacing = 0;
  // Pixel Value Transformation (0028,9145).
  bool hasRescale = false;
  double rescaleSlope = 1;
  double rescaleIntercept = 0;
  // Frame Content (0020,9111): the Temporal Position Index (0020,9128), or
  // the Dimension Index Value of a dimension of time.
  bool hasTemporalPosition = false;
  long temporalPosition = 0;
  bool hasTime[DICOMTimeSources] = {};
  double time[DICOMTimeSources] = {}; // seconds
};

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
  // Seconds (after midnight where no date is given), per DICOMTimeSource.
  bool hasTime[DICOMTimeSources] = {};
  double time[DICOMTimeSources] = {};
  // The attributes each time was read from, for messages ("Acquisition
  // Date (0008,0022) and Time (0008,0032)").
  std::string timeTag[DICOMTimeSources];
  // Acquisition Number (0020,0012), where given as a whole number.
  bool hasAcquisitionNumber = false;
  long acquisitionNumber = 0;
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
  // The frames of an enhanced multi-frame file, by its Per-frame
  // Functional Groups Sequence (5200,9230); empty for other files.
  std::vector<DICOMFrame> frames;
  // The Modality LUT Sequence (0028,3000): the first stored value mapped,
  // the entries and their bits.
  bool hasModalityLUT = false;
  long lutFirst = 0;
  unsigned int lutBits = 16;
  std::vector<std::uint16_t> lut;
  // The Gantry/Detector Tilt (0018,1120) in degrees, where given.
  bool hasGantryTilt = false;
  double gantryTilt = 0;
  // What tells the images of one acquisition apart beside time: Echo
  // Numbers (0018,0086) (the first), Echo Time (0018,0081) in ms, Image
  // Type (0008,0008) as stored ("ORIGINAL\\PRIMARY\\M").
  bool hasEchoNumber = false;
  long echoNumber = 0;
  bool hasEchoTime = false;
  double echoTime = 0;
  std::string imageType;
  // Instance Number (0020,0013) as stored (empty: not given).
  std::string instanceNumber;
  // Of a projection image: Imager Pixel Spacing (0018,1164), row and
  // column (0: not given), and the Estimated Radiographic Magnification
  // Factor (0018,1114) (0: not given).
  double imagerPixelSpacing[2] = { 0, 0 };
  double magnification = 0;
  // Of a multi-frame image: Frame Time (0018,1063) in ms (0: not given) and
  // the Frame Time Vector (0018,1065), each frame's ms after the one before.
  double frameTime = 0;
  std::vector<double> frameTimeVector;
  // Set by the reader: the header stands for this frame (from 1) of the
  // file, and its pixels are asked for as stored, without the rescale
  // that ITK's GDCM image IO would apply (see DICOMImageSource).
  unsigned int frame = 0;
  bool storedValues = false;
  // A multi-frame JPEG-LS file of colour without interleave: GDCM delivers
  // each frame's samples in planes (all red, then green, then blue).
  bool planarFrames = false;
  // Encapsulated frames of several fragments each (more fragments than
  // frames), which GDCM's JPEG-LS decoder does not take: DICOMImageSource
  // joins each frame's fragments.
  bool fragmentedFrames = false;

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
// stored values (MONOCHROME1, stored values, frames in fragments; see the
// constructor). The copy lives in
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

// The component type (an itk::IOComponentEnum) of header's stored values,
// by its Bits Allocated and Pixel Representation.
int DICOMStoredComponentType(const DICOMFileHeader& header);

// The header as one flat record, and back (throws on a damaged record).
std::string EncodeDICOMFileHeader(const DICOMFileHeader& header);
DICOMFileHeader DecodeDICOMFileHeader(const std::string& record);

// The SeriesInstanceUID (0020,000E) of the DICOM file at path, reading no
// further; false when the file is damaged or GDCM cannot parse it that far.
bool ReadDICOMSeriesInstanceUID(const std::string& path, std::string& uid);

// Seconds after midnight of a DICOM time (TM: "HHMMSS.FFFFFF", also the
// older "HH:MM:SS.FFFFFF", minutes and seconds optional).
bool ParseDICOMTime(const std::string& text, double& seconds);

// Seconds since 1970-01-01 of a DICOM date (DA: "YYYYMMDD", also the older
// "YYYY.MM.DD") and time (TM, empty: midnight), or of a date time (DT:
// "YYYYMMDDHHMMSS.FFFFFF", an offset from UTC ignored).
bool ParseDICOMDateAndTime(const std::string& date, const std::string& time, double& seconds);
bool ParseDICOMDateTime(const std::string& text, double& seconds);
} // namespace detail
} // namespace vrex

#endif
