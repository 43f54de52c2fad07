#include "vrexDICOMFileHeader.h"

#include "vrexDICOMFileStructure.h"

#include <gdcmDataSet.h>
#include <gdcmDicts.h>
#include <gdcmGlobal.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmStringFilter.h>
#include <gdcmWriter.h>

#include <itkGDCMImageIO.h>

#include "vrexReaderProcess.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <limits>
#include <locale>
#include <set>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <ext/stdio_filebuf.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vrex
{
namespace detail
{
namespace
{
const gdcm::Tag PixelDataTag(0x7fe0, 0x0010);

std::string TrimPadding(std::string text)
{
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
    text.pop_back();
  return text;
}

// A 16-bit value of a binary element in the data set's byte order.
std::uint16_t U16Of(const char* bytes, bool bigEndian)
{
  const auto* u = reinterpret_cast<const unsigned char*>(bytes);
  return static_cast<std::uint16_t>(bigEndian ? (u[0] << 8 | u[1]) : (u[1] << 8 | u[0]));
}

// The numbers of a multi-valued decimal text ("1.5\-2\3").
std::vector<double> ParseNumbers(const std::string& text)
{
  std::vector<double> values;
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  std::string item;
  while (std::getline(stream, item, '\\'))
  {
    std::istringstream number(item);
    number.imbue(std::locale::classic());
    double value;
    if (!(number >> value))
      return {};
    values.push_back(value);
  }
  return values;
}

// The VR of an element: its own (explicit VR), else the dictionary's.
gdcm::VR VROf(const gdcm::DataElement& element, const gdcm::DataSet& dataSet)
{
  const gdcm::VR vr = element.GetVR();
  if (vr != gdcm::VR::INVALID)
    return vr;
  const gdcm::Tag& tag = element.GetTag();
  const gdcm::Dicts& dicts = gdcm::Global::GetInstance().GetDicts();
  if (tag.IsPrivate() && !tag.IsPrivateCreator())
  {
    // A private element whose block has no creator cannot be looked up (the
    // dictionary stops the process on an empty owner); its value is
    // unknown, so kept as binary.
    if (tag.GetElement() < 0x0100 || dataSet.GetPrivateCreator(tag).empty())
      return gdcm::VR::UN;
    const gdcm::PrivateTag privateTag = dataSet.GetPrivateTag(tag);
    return dicts.GetDictEntry(privateTag).GetVR();
  }
  if (tag.IsPrivate() || tag.IsIllegal())
    return gdcm::VR::LO;
  return dicts.GetDictEntry(tag).GetVR();
}

// Binary values (and those whose VR is unknown) are not kept as text.
bool IsBinary(const gdcm::VR& vr)
{
  constexpr auto binary = gdcm::VR::OB | gdcm::VR::OW | gdcm::VR::OF | gdcm::VR::OD | gdcm::VR::OL | gdcm::VR::OV |
                          gdcm::VR::UN | gdcm::VR::SQ;
  return vr == gdcm::VR::INVALID || vr == gdcm::VR::VR_END || (static_cast<long long>(static_cast<gdcm::VR::VRType>(vr)) & binary) != 0;
}

// The attributes GDCM's image helper reads with a fixed value
// representation: an explicit VR that does not fit stops the process there.
const gdcm::Tag ImageAttributes[] = {
  { 0x0018, 0x0050 }, { 0x0018, 0x0088 }, { 0x0018, 0x1164 }, { 0x0020, 0x0032 }, { 0x0020, 0x0037 },
  { 0x0020, 0x0100 }, { 0x0028, 0x0002 }, { 0x0028, 0x0004 }, { 0x0028, 0x0006 }, { 0x0028, 0x0008 },
  { 0x0028, 0x0009 }, { 0x0028, 0x0010 }, { 0x0028, 0x0011 }, { 0x0028, 0x0030 }, { 0x0028, 0x0034 },
  { 0x0028, 0x0100 }, { 0x0028, 0x0101 }, { 0x0028, 0x0102 }, { 0x0028, 0x0103 }, { 0x0028, 0x1050 },
  { 0x0028, 0x1051 }, { 0x0028, 0x1052 }, { 0x0028, 0x1053 }, { 0x3004, 0x000c }, { 0x3004, 0x000e },
};

// A value of the file as a refusal quotes it: control characters (an
// escape sequence, a carriage return) as \xNN, so that the text cannot
// drive the terminal or the log it is shown in.
std::string QuotedValue(const std::string& value)
{
  static const char hex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(value.size());
  for (const char c : value)
  {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
    {
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 0xf];
    }
    else
      shown += c;
  }
  return "\"" + shown + "\"";
}

std::string TagText(const gdcm::Tag& tag)
{
  char text[16];
  std::snprintf(text, sizeof text, "(%04X,%04X)", tag.GetGroup(), tag.GetElement());
  return text;
}

// The explicit VR of each image attribute fits the dictionary's.
bool CheckImageAttributeVRs(const gdcm::DataSet& dataSet, std::string& problem)
{
  const gdcm::Dicts& dicts = gdcm::Global::GetInstance().GetDicts();
  for (const gdcm::Tag& tag : ImageAttributes)
  {
    if (!dataSet.FindDataElement(tag))
      continue;
    const gdcm::VR vr = dataSet.GetDataElement(tag).GetVR();
    if (vr == gdcm::VR::INVALID || vr == gdcm::VR::UN)
      continue;
    const gdcm::VR expected = dicts.GetDictEntry(tag).GetVR();
    if ((static_cast<long long>(static_cast<gdcm::VR::VRType>(vr)) &
         static_cast<long long>(static_cast<gdcm::VR::VRType>(expected))) == 0)
    {
      problem = std::string("its element ") + TagText(tag) + " has the value representation " +
                gdcm::VR::GetVRString(vr) + " instead of " + gdcm::VR::GetVRString(expected);
      return false;
    }
  }
  return true;
}

// Reads the file at path with a partial read of GDCM's (ReadUpToTag,
// ReadSelectedTags); null when GDCM cannot parse it. GDCM's partial reads
// fail on some deflated data sets that its full read takes (RT doses of
// several frames, deflated by gdcmconv and by DCMTK alike): a deflated
// file is then read in full (the structure check has bounded what it
// inflates to).
std::unique_ptr<gdcm::Reader> ReadPartly(const std::string& path, const std::function<bool(gdcm::Reader&)>& partial)
{
  auto reader = std::make_unique<gdcm::Reader>();
  reader->SetFileName(path.c_str());
  try
  {
    if (partial(*reader))
      return reader;
    if (reader->GetFile().GetHeader().GetDataSetTransferSyntax() != gdcm::TransferSyntax::DeflatedExplicitVRLittleEndian)
      return nullptr;
    reader = std::make_unique<gdcm::Reader>();
    reader->SetFileName(path.c_str());
    if (reader->Read())
      return reader;
  }
  catch (const std::exception&)
  {
  }
  return nullptr;
}

std::unique_ptr<gdcm::Reader> ReadUpToPixelData(const std::string& path)
{
  return ReadPartly(path, [](gdcm::Reader& reader) { return reader.ReadUpToTag(PixelDataTag, { PixelDataTag }); });
}

// What is wrong with a modality rescale, empty when nothing: it is one
// finite slope other than 0 beside one finite intercept, or neither is
// given (slope and intercept are the texts of (0028,1053) and (0028,1052);
// whose they are in the message: subject "it", owner "its"). has,
// rescaleSlope and rescaleIntercept get a rescale that is given.
std::string RescaleProblem(const std::string& slope, const std::string& intercept, const std::string& subject,
                           const std::string& owner, bool& has, double& rescaleSlope, double& rescaleIntercept)
{
  if (slope.empty() != intercept.empty())
    return slope.empty() ? subject + " has a Rescale Intercept (0028,1052) without a Rescale Slope (0028,1053)"
                         : subject + " has a Rescale Slope (0028,1053) without a Rescale Intercept (0028,1052)";
  if (slope.empty())
    return std::string();
  const std::vector<double> slopes = ParseNumbers(slope);
  const std::vector<double> intercepts = ParseNumbers(intercept);
  if (slopes.size() != 1 || !std::isfinite(slopes[0]))
    return owner + " Rescale Slope (0028,1053) " + QuotedValue(slope) + " is not one finite number";
  if (intercepts.size() != 1 || !std::isfinite(intercepts[0]))
    return owner + " Rescale Intercept (0028,1052) " + QuotedValue(intercept) + " is not one finite number";
  if (slopes[0] == 0)
    return owner + " Rescale Slope (0028,1053) is 0, which would map every stored value to the intercept";
  has = true;
  rescaleSlope = slopes[0];
  rescaleIntercept = intercepts[0];
  return std::string();
}

// What is wrong with the pixel description of header, empty when nothing:
// a photometric interpretation the standard does not define or that does
// not fit the samples per pixel (GDCM would deliver a third, or three
// times, the pixels the file holds), bits stored beyond bits allocated, a
// high bit other than one below the bits stored (PS3.5 8.1.1; GDCM would
// mask the value away), and a modality LUT that is not one finite slope
// other than 0 beside one finite intercept (ITK would put 1 or 0 in place
// of a value it cannot read, or apply a slope without its intercept, which
// pydicom leaves unapplied). highBit is -1 where the file gives none; slope
// and intercept are the texts of (0028,1053) and (0028,1052).
std::string PixelDescriptionProblem(DICOMFileHeader& header, int highBit, const std::string& slope,
                                    const std::string& intercept)
{
  struct Photometric
  {
    const char* name;
    unsigned int samples;
  };
  static const Photometric photometrics[] = {
    { "MONOCHROME1", 1 },     { "MONOCHROME2", 1 }, { "PALETTE COLOR", 1 }, { "RGB", 3 },     { "YBR_FULL", 3 },
    { "YBR_FULL_422", 3 },    { "YBR_PARTIAL_422", 3 }, { "YBR_PARTIAL_420", 3 }, { "YBR_ICT", 3 }, { "YBR_RCT", 3 },
  };
  const std::string& given = header.photometricInterpretation;
  if (given.empty())
    return "it has no Photometric Interpretation (0028,0004)";
  const auto known = std::find_if(std::begin(photometrics), std::end(photometrics),
                                  [&given](const Photometric& p) { return given == p.name; });
  if (known == std::end(photometrics))
    return "its Photometric Interpretation (0028,0004) " + QuotedValue(given) +
           " is none that the DICOM standard defines";
  if (known->samples != header.samplesPerPixel)
    return "its Photometric Interpretation (0028,0004) " + given + " has " + std::to_string(known->samples) +
           (known->samples == 1 ? " sample" : " samples") + " per pixel, but its Samples per Pixel (0028,0002) is " +
           std::to_string(header.samplesPerPixel);
  if (header.bitsStored > header.bitsAllocated)
    return "its Bits Stored (0028,0101) of " + std::to_string(header.bitsStored) +
           " exceed its Bits Allocated (0028,0100) of " + std::to_string(header.bitsAllocated);
  if (header.bitsStored > 0 && highBit >= 0 && static_cast<unsigned int>(highBit) + 1 != header.bitsStored)
    return "its High Bit (0028,0102) is " + std::to_string(highBit) + ", but its Bits Stored (0028,0101) of " +
           std::to_string(header.bitsStored) + " have their high bit at " + std::to_string(header.bitsStored - 1);
  return RescaleProblem(slope, intercept, "it", "its", header.hasRescale, header.rescaleSlope, header.rescaleIntercept);
}

// A whole number in [low, high], else false.
bool WholeNumberIn(double value, double low, double high)
{
  return std::isfinite(value) && value >= low && value <= high && value == std::floor(value);
}

// How many bytes of pixels at most a file of the transfer syntax can
// deliver per byte it holds: what the syntax's codec reaches, with room to
// spare. The codecs' own limits where they have one: native pixels hold
// their size (YBR_FULL_422 two thirds of it); run-length coding spends at
// least 2 bytes per 128 (64:1), deflate stays below 1032:1; the lossless
// JPEG processes at least one bit per sample (16:1 on 16 bits); baseline
// and extended JPEG at least two bits per 8 x 8 block of a component
// (256:1 on 8 bits, 512:1 on 12 bits in 16). JPEG-LS and JPEG 2000 have no
// such limit: their pixel data reach 1971:1 on pydicom's test files (lossy
// JPEG 2000), and on blank images of 16 bits 4033:1 and 3236:1 (512 x 512)
// up to 24966:1 and 51781:1 (2048 x 2048), whole files with their headers
// about 1250:1.
double MaximumCompressionRatio(const std::string& transferSyntax)
{
  struct Bound
  {
    const char* syntax;
    double ratio;
  };
  static const Bound bounds[] = {
    { "", 1.5 }, // no file meta group: native
    { "1.2.840.10008.1.2", 1.5 },
    { "1.2.840.10008.1.2.1", 1.5 },
    { "1.2.840.10008.1.2.2", 1.5 },
    { "1.2.840.10008.1.2.1.99", 1100 }, // deflate
    { "1.2.840.10008.1.2.5", 70 },      // run-length
    { "1.2.840.10008.1.2.4.50", 300 },  // JPEG baseline
    { "1.2.840.10008.1.2.4.51", 600 },  // JPEG extended
    { "1.2.840.10008.1.2.4.57", 20 },   // JPEG lossless
    { "1.2.840.10008.1.2.4.70", 20 },   // JPEG lossless, first-order prediction
    { "1.2.840.10008.1.2.4.80", 20000 }, // JPEG-LS lossless
    { "1.2.840.10008.1.2.4.81", 20000 }, // JPEG-LS near-lossless
    { "1.2.840.10008.1.2.4.90", 20000 }, // JPEG 2000 lossless
    { "1.2.840.10008.1.2.4.91", 20000 }, // JPEG 2000
  };
  for (const Bound& bound : bounds)
    if (transferSyntax == bound.syntax)
      return bound.ratio;
  // Retired JPEG processes and syntaxes GDCM decodes otherwise.
  return 20000;
}

// The frame size a compressed code stream declares in its frame header.
struct CodestreamFrame
{
  bool found = false;   // a frame header was read
  bool unknown = false; // the header lies beyond what was read: no verdict
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint32_t components = 0;
  // JPEG-LS: the interleave mode (ILV) of the first scan; -1 unknown.
  int interleave = -1;
};

std::uint32_t BigEndian(const unsigned char* b, std::size_t bytes)
{
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i)
    value = value << 8 | b[i];
  return value;
}

// The frame header of a JPEG (jpegLS: JPEG-LS) code stream: SOI, then
// marker segments up to the first start of frame.
CodestreamFrame JPEGFrame(const std::vector<unsigned char>& b, bool jpegLS)
{
  CodestreamFrame frame;
  if (b.size() < 2 || b[0] != 0xff || b[1] != 0xd8)
    return frame;
  std::size_t i = 2;
  for (;;)
  {
    if (i + 2 > b.size())
    {
      frame.unknown = !frame.found;
      return frame;
    }
    if (b[i] != 0xff)
      return frame;
    const unsigned char marker = b[i + 1];
    if (marker == 0xff)
    {
      ++i; // fill byte
      continue;
    }
    const bool startOfFrame = jpegLS ? marker == 0xf7
                                     : (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                                        marker != 0xcc);
    // Markers without a segment; a scan or the end before any frame header
    // is no image.
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
    {
      i += 2;
      continue;
    }
    // After a JPEG-LS frame header, the first scan header tells the
    // interleave mode: length, components, their selectors, NEAR, ILV.
    if (jpegLS && frame.found && marker == 0xda)
    {
      if (i + 5 > b.size())
        return frame;
      const std::size_t at = i + 5 + 2 * static_cast<std::size_t>(b[i + 4]) + 1;
      if (at < b.size())
        frame.interleave = b[at];
      return frame;
    }
    if (marker == 0xd8 || marker == 0xd9 || marker == 0xda || (!jpegLS && marker == 0xf7))
      return frame;
    if (i + 4 > b.size())
    {
      frame.unknown = !frame.found;
      return frame;
    }
    const std::size_t length = BigEndian(&b[i + 2], 2);
    if (length < 2)
      return frame;
    if (startOfFrame)
    {
      if (length < 8)
        return frame;
      if (i + 10 > b.size())
      {
        frame.unknown = true;
        return frame;
      }
      frame.found = true;
      frame.rows = BigEndian(&b[i + 5], 2);
      frame.columns = BigEndian(&b[i + 7], 2);
      frame.components = b[i + 9];
      if (!jpegLS)
        return frame;
    }
    i += 2 + length;
  }
}

// The image size of a JPEG 2000 code stream (SOC, SIZ), bare or in a JP2
// file's contiguous code stream box.
CodestreamFrame JPEG2000Frame(const std::vector<unsigned char>& b)
{
  CodestreamFrame frame;
  std::size_t i = 0;
  static const unsigned char signature[12] = { 0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a };
  if (b.size() >= 12 && std::equal(signature, signature + 12, b.begin()))
  {
    // Boxes: length (1: an 8-byte length follows), type.
    for (;;)
    {
      if (i + 8 > b.size())
      {
        frame.unknown = true;
        return frame;
      }
      std::uint64_t length = BigEndian(&b[i], 4);
      std::size_t head = 8;
      if (length == 1)
      {
        if (i + 16 > b.size())
        {
          frame.unknown = true;
          return frame;
        }
        length = std::uint64_t(BigEndian(&b[i + 8], 4)) << 32 | BigEndian(&b[i + 12], 4);
        head = 16;
      }
      if (std::equal(&b[i + 4], &b[i + 8], "jp2c"))
      {
        i += head;
        break;
      }
      if (length < head)
        return frame;
      if (length > b.size() - i)
      {
        frame.unknown = true;
        return frame;
      }
      i += static_cast<std::size_t>(length);
    }
  }
  if (i + 42 > b.size())
  {
    frame.unknown = b.size() - i >= 4 && b[i] == 0xff && b[i + 1] == 0x4f && b[i + 2] == 0xff && b[i + 3] == 0x51;
    return frame;
  }
  if (b[i] != 0xff || b[i + 1] != 0x4f || b[i + 2] != 0xff || b[i + 3] != 0x51)
    return frame;
  const unsigned char* siz = &b[i + 4];
  const std::uint32_t xsiz = BigEndian(siz + 4, 4);
  const std::uint32_t ysiz = BigEndian(siz + 8, 4);
  const std::uint32_t xosiz = BigEndian(siz + 12, 4);
  const std::uint32_t yosiz = BigEndian(siz + 16, 4);
  if (xosiz > xsiz || yosiz > ysiz)
    return frame;
  frame.found = true;
  frame.columns = xsiz - xosiz;
  frame.rows = ysiz - yosiz;
  frame.components = BigEndian(siz + 36, 2);
  return frame;
}

// Empty when the first fragment of encapsulated pixel data starts with a
// frame header of the transfer syntax's codec that declares the header's
// size and samples, else why not: a code stream that is no image of the
// header's size is refused before anything is allocated for its pixels.
std::string CodestreamProblem(DICOMFileHeader& header, const std::string& path,
                              const DICOMPixelDataLayout& layout)
{
  const std::string& syntax = header.transferSyntaxUID;
  const char* codec = nullptr;
  bool jpegLS = false;
  bool jpeg2000 = false;
  if (syntax == "1.2.840.10008.1.2.4.50" || syntax == "1.2.840.10008.1.2.4.51" ||
      syntax == "1.2.840.10008.1.2.4.57" || syntax == "1.2.840.10008.1.2.4.70")
    codec = "JPEG";
  else if (syntax == "1.2.840.10008.1.2.4.80" || syntax == "1.2.840.10008.1.2.4.81")
  {
    codec = "JPEG-LS";
    jpegLS = true;
  }
  else if (syntax == "1.2.840.10008.1.2.4.90" || syntax == "1.2.840.10008.1.2.4.91")
  {
    codec = "JPEG 2000";
    jpeg2000 = true;
  }
  if (!codec || layout.firstFragmentLength == 0)
    return std::string();
  std::ifstream file(path, std::ios::binary);
  std::vector<unsigned char> bytes(std::min<std::uint32_t>(layout.firstFragmentLength, 65536));
  if (!file.seekg(static_cast<std::streamoff>(layout.firstFragmentOffset)) ||
      !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return "its pixel data cannot be read";
  const CodestreamFrame frame = jpeg2000 ? JPEG2000Frame(bytes) : JPEGFrame(bytes, jpegLS);
  header.planarFrames = jpegLS && frame.interleave == 0 && header.samplesPerPixel > 1 && header.numberOfFrames > 1;
  header.fragmentedFrames = jpegLS && header.numberOfFrames > 1 && layout.fragments > header.numberOfFrames;
  if (frame.unknown)
    return std::string();
  std::ostringstream problem;
  problem.imbue(std::locale::classic());
  if (!frame.found)
    problem << "its " << codec << " pixel data do not start with a " << codec << " frame header";
  else if (frame.columns != header.columns || (frame.rows != header.rows && !(frame.rows == 0 && !jpeg2000)))
    problem << "its " << codec << " pixel data hold a frame of " << frame.columns << " x " << frame.rows
            << " pixels, not the " << header.columns << " x " << header.rows << " of its header";
  else if (frame.components != header.samplesPerPixel)
    problem << "its " << codec << " pixel data hold " << frame.components << " components, not the "
            << header.samplesPerPixel << " samples per pixel of its header";
  return problem.str();
}

// The first item of a sequence, held with the sequence it belongs to: GDCM
// decodes a sequence kept as bytes (one of defined length in Implicit VR)
// anew on each GetValueAsSQ(), into items that live as long as that call's
// sequence does. Empty where there is none.
class FirstItem
{
public:
  FirstItem(const gdcm::DataSet& dataSet, const gdcm::Tag& tag)
  {
    if (!dataSet.FindDataElement(tag))
      return;
    m_Items = dataSet.GetDataElement(tag).GetValueAsSQ();
    if (m_Items && m_Items->GetNumberOfItems() > 0)
      m_Item = &m_Items->GetItem(1).GetNestedDataSet();
  }
  explicit operator bool() const { return m_Item != nullptr; }
  const gdcm::DataSet& operator*() const { return *m_Item; }

private:
  gdcm::SmartPointer<gdcm::SequenceOfItems> m_Items;
  const gdcm::DataSet* m_Item = nullptr;
};

// The text of the element tag of dataSet (a nested one too), trimmed;
// empty where it is absent.
std::string TextOf(const gdcm::DataSet& dataSet, const gdcm::StringFilter& filter, const gdcm::Tag& tag)
{
  if (!dataSet.FindDataElement(tag))
    return std::string();
  try
  {
    return TrimPadding(filter.ToString(dataSet.GetDataElement(tag)));
  }
  catch (const std::exception&)
  {
    return std::string();
  }
}

// count finite numbers of the element tag of dataSet into out; false where
// it is absent or holds other.
bool NumbersOf(const gdcm::DataSet& dataSet, const gdcm::StringFilter& filter, const gdcm::Tag& tag,
               std::size_t count, double* out)
{
  const std::vector<double> numbers = ParseNumbers(TextOf(dataSet, filter, tag));
  if (numbers.size() != count || !std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); }))
    return false;
  std::copy(numbers.begin(), numbers.end(), out);
  return true;
}

// The times of a data set (the file's top level) by DICOMTimeSource, and
// the attributes each was read from.
void ReadTimes(const gdcm::DataSet& dataSet, const gdcm::StringFilter& filter, bool* has, double* time,
               std::string* tag)
{
  const auto text = [&](std::uint16_t group, std::uint16_t element) {
    return TextOf(dataSet, filter, gdcm::Tag(group, element));
  };
  const auto dateAndTime = [&](std::uint16_t dateElement, std::uint16_t timeElement, int source, const char* name) {
    const std::string date = text(0x0008, dateElement);
    const std::string clock = text(0x0008, timeElement);
    const std::string dateTag = TagText(gdcm::Tag(0x0008, dateElement));
    const std::string timeTag = TagText(gdcm::Tag(0x0008, timeElement));
    if (!date.empty() && !clock.empty() && ParseDICOMDateAndTime(date, clock, time[source]))
    {
      has[source] = true;
      tag[source] = std::string(name) + " Date " + dateTag + " and Time " + timeTag;
    }
    else if (ParseDICOMTime(clock, time[source]))
    {
      has[source] = true;
      tag[source] = std::string(name) + " Time " + timeTag;
    }
  };
  has[AcquisitionTimeSource] = ParseDICOMDateTime(text(0x0008, 0x002a), time[AcquisitionTimeSource]);
  if (has[AcquisitionTimeSource])
    tag[AcquisitionTimeSource] = "Acquisition DateTime (0008,002A)";
  else
    dateAndTime(0x0022, 0x0032, AcquisitionTimeSource, "Acquisition");
  dateAndTime(0x0023, 0x0033, ContentTimeSource, "Content");
  // Trigger Time and Frame Reference Time are in milliseconds.
  double ms = 0;
  if ((has[TriggerTimeSource] = NumbersOf(dataSet, filter, gdcm::Tag(0x0018, 0x1060), 1, &ms)))
  {
    time[TriggerTimeSource] = ms / 1000.0;
    tag[TriggerTimeSource] = DICOMTimeSourceName(TriggerTimeSource, false);
  }
  if ((has[FrameReferenceTimeSource] = NumbersOf(dataSet, filter, gdcm::Tag(0x0054, 0x1300), 1, &ms)))
  {
    time[FrameReferenceTimeSource] = ms / 1000.0;
    tag[FrameReferenceTimeSource] = DICOMTimeSourceName(FrameReferenceTimeSource, false);
  }
}

// The attribute that the Dimension Index Pointer (0020,9165) of a
// dimension names.
bool DimensionPointer(const gdcm::DataSet& item, bool bigEndian, gdcm::Tag& pointer)
{
  const gdcm::Tag tag(0x0020, 0x9165);
  if (!item.FindDataElement(tag))
    return false;
  const gdcm::ByteValue* value = item.GetDataElement(tag).GetByteValue();
  if (!value || value->GetLength() != 4)
    return false;
  const char* b = value->GetPointer();
  pointer = gdcm::Tag(U16Of(b, bigEndian), U16Of(b + 2, bigEndian));
  return true;
}

// The frames of an enhanced multi-frame file by its shared (5200,9229) and
// per-frame (5200,9230) functional groups; empty where it has no per-frame
// groups, or not one per frame. An empty problem where they are sound.
std::string ReadFunctionalGroups(const gdcm::DataSet& dataSet, const gdcm::StringFilter& filter,
                                 DICOMFileHeader& header)
{
  const gdcm::Tag perFrameTag(0x5200, 0x9230);
  if (!dataSet.FindDataElement(perFrameTag))
    return std::string();
  const gdcm::SmartPointer<gdcm::SequenceOfItems> perFrame = dataSet.GetDataElement(perFrameTag).GetValueAsSQ();
  const std::size_t items = perFrame ? perFrame->GetNumberOfItems() : 0;
  // Groups of another count than the frames (pydicom's liver_1frame.dcm, a
  // frame cut out of a file of three, keeps the three) tell no frame's
  // geometry: the file is read as a plain multi-frame file.
  if (items != header.numberOfFrames)
    return std::string();
  const FirstItem sharedItem(dataSet, gdcm::Tag(0x5200, 0x9229));
  const gdcm::DataSet* shared = sharedItem ? &*sharedItem : nullptr;
  // A dimension of time, whose index value is the temporal position where
  // the frames have no Temporal Position Index.
  int timeDimension = -1;
  if (dataSet.FindDataElement(gdcm::Tag(0x0020, 0x9222)))
    if (const gdcm::SmartPointer<gdcm::SequenceOfItems> dimensions =
          dataSet.GetDataElement(gdcm::Tag(0x0020, 0x9222)).GetValueAsSQ())
    {
      const gdcm::Tag timeAttributes[] = { { 0x0020, 0x9128 }, { 0x0018, 0x9074 }, { 0x0018, 0x9151 },
                                           { 0x0020, 0x9153 }, { 0x0018, 0x1060 }, { 0x0054, 0x1300 } };
      for (std::size_t d = 1; d <= dimensions->GetNumberOfItems() && timeDimension < 0; ++d)
      {
        gdcm::Tag pointer;
        if (DimensionPointer(dimensions->GetItem(d).GetNestedDataSet(),
                             header.transferSyntaxUID == "1.2.840.10008.1.2.2", pointer) &&
            std::find(std::begin(timeAttributes), std::end(timeAttributes), pointer) != std::end(timeAttributes))
          timeDimension = static_cast<int>(d - 1);
      }
    }
  header.frames.resize(items);
  for (std::size_t i = 0; i < items; ++i)
  {
    DICOMFrame& frame = header.frames[i];
    const std::string owner = "its frame " + std::to_string(i + 1);
    bool hasIndex = false;
    const gdcm::DataSet* own = &perFrame->GetItem(i + 1).GetNestedDataSet();
    for (const gdcm::DataSet* groups : { shared, own })
    {
      if (!groups)
        continue;
      if (const FirstItem measures{ *groups, gdcm::Tag(0x0028, 0x9110) })
      {
        NumbersOf(*measures, filter, gdcm::Tag(0x0028, 0x0030), 2, frame.pixelSpacing);
        if (!NumbersOf(*measures, filter, gdcm::Tag(0x0018, 0x0088), 1, &frame.sliceSpacing))
          NumbersOf(*measures, filter, gdcm::Tag(0x0018, 0x0050), 1, &frame.sliceSpacing);
      }
      // A plane given as other than its count of finite numbers would place
      // the frame by a default: the file is damaged.
      if (const FirstItem plane{ *groups, gdcm::Tag(0x0020, 0x9113) })
      {
        if (!NumbersOf(*plane, filter, gdcm::Tag(0x0020, 0x0032), 3, frame.position))
          return owner + "'s Image Position (Patient) (0020,0032) is not 3 finite numbers";
        frame.hasPosition = true;
      }
      if (const FirstItem plane{ *groups, gdcm::Tag(0x0020, 0x9116) })
      {
        if (!NumbersOf(*plane, filter, gdcm::Tag(0x0020, 0x0037), 6, frame.orientation))
          return owner + "'s Image Orientation (Patient) (0020,0037) is not 6 finite numbers";
        frame.hasOrientation = true;
      }
      if (const FirstItem values{ *groups, gdcm::Tag(0x0028, 0x9145) })
      {
        const std::string problem =
          RescaleProblem(TextOf(*values, filter, gdcm::Tag(0x0028, 0x1053)),
                         TextOf(*values, filter, gdcm::Tag(0x0028, 0x1052)), owner, owner + "'s", frame.hasRescale,
                         frame.rescaleSlope, frame.rescaleIntercept);
        if (!problem.empty())
          return problem;
      }
      if (const FirstItem content{ *groups, gdcm::Tag(0x0020, 0x9111) })
      {
        double index = 0;
        if (NumbersOf(*content, filter, gdcm::Tag(0x0020, 0x9128), 1, &index) && WholeNumberIn(index, 0, 4294967295.0))
        {
          frame.hasTemporalPosition = hasIndex = true;
          frame.temporalPosition = static_cast<long>(index);
        }
        const std::vector<double> dimensionValues = ParseNumbers(TextOf(*content, filter, gdcm::Tag(0x0020, 0x9157)));
        if (!hasIndex && timeDimension >= 0 && static_cast<std::size_t>(timeDimension) < dimensionValues.size() &&
            WholeNumberIn(dimensionValues[timeDimension], 0, 4294967295.0))
        {
          frame.hasTemporalPosition = true;
          frame.temporalPosition = static_cast<long>(dimensionValues[timeDimension]);
        }
        const auto dateTime = [&](std::uint16_t group, std::uint16_t element, int source) {
          double seconds = 0;
          if (ParseDICOMDateTime(TextOf(*content, filter, gdcm::Tag(group, element)), seconds))
          {
            frame.hasTime[source] = true;
            frame.time[source] = seconds;
          }
        };
        dateTime(0x0018, 0x9074, AcquisitionTimeSource);
        dateTime(0x0018, 0x9151, FrameReferenceTimeSource);
      }
      if (const FirstItem cardiac{ *groups, gdcm::Tag(0x0018, 0x9118) })
      {
        double ms = 0;
        if (NumbersOf(*cardiac, filter, gdcm::Tag(0x0020, 0x9153), 1, &ms))
        {
          frame.hasTime[TriggerTimeSource] = true;
          frame.time[TriggerTimeSource] = ms / 1000.0;
        }
      }
    }
  }
  return std::string();
}

// The Modality LUT Sequence (0028,3000) of the data set into header; an
// empty problem where it is absent or sound (one item whose LUT Data hold
// the entries its LUT Descriptor gives, of 8 to 16 bits; pixels of one
// sample; no rescale beside it, which the DICOM standard does not allow).
std::string ReadModalityLUT(const gdcm::DataSet& dataSet, DICOMFileHeader& header)
{
  const gdcm::Tag sequenceTag(0x0028, 0x3000);
  if (!dataSet.FindDataElement(sequenceTag))
    return std::string();
  const gdcm::SmartPointer<gdcm::SequenceOfItems> items = dataSet.GetDataElement(sequenceTag).GetValueAsSQ();
  const std::string name = "its Modality LUT Sequence (0028,3000)";
  if (!items || items->GetNumberOfItems() != 1)
    return name + " holds " + std::to_string(items ? items->GetNumberOfItems() : 0) +
           " items, where the DICOM standard has one";
  if (header.hasRescale)
    return "it has both a Modality LUT Sequence (0028,3000) and a Rescale Slope and Intercept, of which the DICOM "
           "standard allows one";
  if (header.samplesPerPixel != 1)
    return name + " stands on pixels of " + std::to_string(header.samplesPerPixel) + " samples";
  const gdcm::DataSet& item = items->GetItem(1).GetNestedDataSet();
  const gdcm::Tag descriptorTag(0x0028, 0x3002);
  const gdcm::Tag dataTag(0x0028, 0x3006);
  const gdcm::ByteValue* descriptor =
    item.FindDataElement(descriptorTag) ? item.GetDataElement(descriptorTag).GetByteValue() : nullptr;
  const gdcm::ByteValue* data = item.FindDataElement(dataTag) ? item.GetDataElement(dataTag).GetByteValue() : nullptr;
  if (!descriptor || descriptor->GetLength() != 6)
    return name + " has no LUT Descriptor (0028,3002) of three values";
  const bool bigEndian = header.transferSyntaxUID == "1.2.840.10008.1.2.2";
  const auto u16 = [bigEndian](const char* b) { return U16Of(b, bigEndian); };
  const char* d = descriptor->GetPointer();
  const std::size_t entries = u16(d) == 0 ? 65536 : u16(d);
  const std::uint16_t firstRaw = u16(d + 2);
  header.lutFirst = header.pixelRepresentation == 1 ? static_cast<std::int16_t>(firstRaw) : firstRaw;
  header.lutBits = u16(d + 4);
  if (header.lutBits < 8 || header.lutBits > 16)
    return name + " has entries of " + std::to_string(header.lutBits) + " bits, not of 8 to 16";
  if (!data || data->GetLength() < 2 * entries)
    return name + " holds fewer LUT Data (0028,3006) than the " + std::to_string(entries) +
           " entries of its LUT Descriptor";
  header.lut.resize(entries);
  const std::uint16_t mask = static_cast<std::uint16_t>((1u << header.lutBits) - 1u);
  for (std::size_t i = 0; i < entries; ++i)
    header.lut[i] = static_cast<std::uint16_t>(u16(data->GetPointer() + 2 * i) & mask);
  header.hasModalityLUT = true;
  return std::string();
}

void CollectTags(const gdcm::DataSet& dataSet, const gdcm::StringFilter& filter, DICOMFileHeader& header)
{
  for (const gdcm::DataElement& element : dataSet.GetDES())
  {
    const gdcm::Tag& tag = element.GetTag();
    if (tag == PixelDataTag || element.IsUndefinedLength() || IsBinary(VROf(element, dataSet)))
      continue;
    try
    {
      header.tags.emplace_back(DICOMPropertyKey(tag.GetGroup(), tag.GetElement()),
                               TrimPadding(filter.ToString(element)));
    }
    catch (const std::exception&)
    {
      // A value GDCM cannot render as text is left out like a binary one.
    }
  }
}
} // namespace

std::uint64_t NativePixelDataBytes(const DICOMFileHeader& header)
{
  const std::uint64_t pixels = std::uint64_t(header.rows) * header.columns * header.numberOfFrames;
  const std::uint64_t bits = pixels * header.samplesPerPixel * header.bitsAllocated;
  std::uint64_t bytes = (bits + 7) / 8;
  const bool subsampled =
    header.photometricInterpretation == "YBR_FULL_422" || header.photometricInterpretation == "YBR_PARTIAL_422";
  if (subsampled && header.samplesPerPixel == 3)
    bytes = bytes / 3 * 2;
  return bytes;
}

std::string ShortPixelDataProblem(const DICOMFileHeader& header, std::uint64_t held)
{
  const std::uint64_t needed = NativePixelDataBytes(header);
  if (held >= needed)
    return std::string();
  std::ostringstream problem;
  problem.imbue(std::locale::classic());
  problem << "its Pixel Data (7FE0,0010) holds " << held << " bytes, but its " << header.columns << " x "
          << header.rows << " pixels";
  if (header.numberOfFrames != 1)
    problem << " in " << header.numberOfFrames << " frames";
  if (header.samplesPerPixel != 1)
    problem << " of " << header.samplesPerPixel << " samples";
  problem << " at " << header.bitsAllocated << " bits allocated need " << needed << " bytes";
  return problem.str();
}

std::string DICOMPropertyKey(unsigned int group, unsigned int element)
{
  char key[32];
  std::snprintf(key, sizeof key, "DICOM.%04X.%04X", group & 0xffffu, element & 0xffffu);
  return key;
}

void SliceNormal(const double o[6], double normal[3])
{
  normal[0] = o[1] * o[5] - o[2] * o[4];
  normal[1] = o[2] * o[3] - o[0] * o[5];
  normal[2] = o[0] * o[4] - o[1] * o[3];
}

double DICOMFileHeader::DistanceAlong(const double o[6]) const
{
  double normal[3];
  SliceNormal(o, normal);
  return normal[0] * position[0] + normal[1] * position[1] + normal[2] * position[2];
}

bool ReadDICOMFileHeader(const std::string& path, DICOMFileHeader& header, bool withTags)
{
  header = DICOMFileHeader();
  header.path = path;
  bool pixelData = true;
  DICOMPixelDataLayout layout;
  if (!CheckDICOMFileStructure(path, header.problem, &pixelData, &layout))
    return false;
  const std::unique_ptr<gdcm::Reader> reader = ReadUpToPixelData(path);
  if (!reader)
  {
    header.problem = "GDCM cannot parse it";
    return false;
  }
  const gdcm::File& file = reader->GetFile();
  const gdcm::DataSet& dataSet = file.GetDataSet();
  gdcm::StringFilter filter;
  filter.SetFile(file);
  const auto text = [&](uint16_t group, uint16_t element) {
    const gdcm::Tag tag(group, element);
    return dataSet.FindDataElement(tag) ? TrimPadding(filter.ToString(tag)) : std::string();
  };

  if (!CheckImageAttributeVRs(dataSet, header.problem))
    return false;
  const auto fail = [&header](const std::string& problem) {
    header.problem = problem;
    return false;
  };
  // A single whole number within [low, high] (absent: false, nothing said).
  bool bad = false;
  const auto whole = [&](uint16_t group, uint16_t element, double low, double high, double& value) {
    const std::string given = text(group, element);
    if (given.empty())
      return false;
    const std::vector<double> numbers = ParseNumbers(given);
    if (numbers.size() != 1 || !WholeNumberIn(numbers[0], low, high))
    {
      if (!bad)
        header.problem = "its element " + TagText(gdcm::Tag(group, element)) + " holds \"" + given +
                         "\", not a whole number from " + std::to_string(static_cast<long long>(low)) + " to " +
                         std::to_string(static_cast<long long>(high));
      bad = true;
      return false;
    }
    value = numbers[0];
    return true;
  };

  header.seriesInstanceUID = text(0x0020, 0x000e);
  header.sopInstanceUID = text(0x0008, 0x0018);
  header.sopClassUID = text(0x0008, 0x0016);
  header.photometricInterpretation = text(0x0028, 0x0004);
  {
    const gdcm::DataSet& meta = file.GetHeader();
    const gdcm::Tag syntaxTag(0x0002, 0x0010);
    if (meta.FindDataElement(syntaxTag))
      header.transferSyntaxUID = TrimPadding(filter.ToString(syntaxTag));
  }
  double value = 0;
  if (whole(0x0020, 0x0100, -2147483648.0, 2147483647.0, value))
  {
    header.hasTemporalPosition = true;
    header.temporalPosition = static_cast<long>(value);
  }
  // Geometry given as other than its count of finite numbers ("0.error",
  // "?1024") would place the image by a default: the file is damaged.
  const auto finiteNumbers = [&](uint16_t group, uint16_t element, std::size_t count, double* out) {
    const std::string given = text(group, element);
    if (given.empty())
      return false;
    const std::vector<double> numbers = ParseNumbers(given);
    if (numbers.size() != count || !std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); }))
    {
      if (!bad)
        header.problem = "its element " + TagText(gdcm::Tag(group, element)) + " holds " + QuotedValue(given) +
                         ", not " +
                         std::to_string(count) + " numbers";
      bad = true;
      return false;
    }
    std::copy(numbers.begin(), numbers.end(), out);
    return true;
  };
  header.hasPosition = finiteNumbers(0x0020, 0x0032, 3, header.position);
  header.hasOrientation = finiteNumbers(0x0020, 0x0037, 6, header.orientation);
  ReadTimes(dataSet, filter, header.hasTime, header.time, header.timeTag);
  {
    double number = 0;
    header.hasAcquisitionNumber = NumbersOf(dataSet, filter, gdcm::Tag(0x0020, 0x0012), 1, &number) &&
                                  WholeNumberIn(number, -2147483648.0, 2147483647.0);
    header.acquisitionNumber = header.hasAcquisitionNumber ? static_cast<long>(number) : 0;
  }
  {
    double tilt = 0;
    header.hasGantryTilt = NumbersOf(dataSet, filter, gdcm::Tag(0x0018, 0x1120), 1, &tilt);
    header.gantryTilt = tilt;
  }
  {
    const std::vector<double> echoNumbers = ParseNumbers(text(0x0018, 0x0086));
    header.hasEchoNumber = !echoNumbers.empty() && WholeNumberIn(echoNumbers[0], -2147483648.0, 2147483647.0);
    header.echoNumber = header.hasEchoNumber ? static_cast<long>(echoNumbers[0]) : 0;
    const std::vector<double> echoTime = ParseNumbers(text(0x0018, 0x0081));
    header.hasEchoTime = echoTime.size() == 1 && std::isfinite(echoTime[0]);
    header.echoTime = header.hasEchoTime ? echoTime[0] : 0;
    header.imageType = text(0x0008, 0x0008);
    header.instanceNumber = text(0x0020, 0x0013);
    const auto positive = [](const std::vector<double>& v, std::size_t count) {
      return v.size() == count && std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x) && x > 0; });
    };
    const std::vector<double> imager = ParseNumbers(text(0x0018, 0x1164));
    if (positive(imager, 2))
      std::copy(imager.begin(), imager.end(), header.imagerPixelSpacing);
    const std::vector<double> magnification = ParseNumbers(text(0x0018, 0x1114));
    if (positive(magnification, 1))
      header.magnification = magnification[0];
    const std::vector<double> frameTime = ParseNumbers(text(0x0018, 0x1063));
    if (positive(frameTime, 1))
      header.frameTime = frameTime[0];
    std::vector<double> vector = ParseNumbers(text(0x0018, 0x1065));
    if (std::all_of(vector.begin(), vector.end(), [](double x) { return std::isfinite(x) && x >= 0; }))
      header.frameTimeVector = std::move(vector);
  }
  if (whole(0x0028, 0x0002, 1, 4, value))
    header.samplesPerPixel = static_cast<unsigned int>(value);
  else if (pixelData && text(0x0028, 0x0002).empty() && !bad)
  {
    // The count of samples is what the pixels are laid out by; without
    // it they cannot be told apart.
    header.problem = "its pixel data have no Samples per Pixel (0028,0002)";
    bad = true;
  }
  if (whole(0x0028, 0x0100, 1, 64, value))
    header.bitsAllocated = static_cast<unsigned int>(value);
  if (whole(0x0028, 0x0103, 0, 1, value))
    header.pixelRepresentation = static_cast<unsigned int>(value);
  if (whole(0x0028, 0x0101, 1, 64, value))
    header.bitsStored = static_cast<unsigned int>(value);
  double highBit = 0;
  const bool hasHighBit = whole(0x0028, 0x0102, 0, 63, highBit);
  if (whole(0x0028, 0x0008, 1, 2147483647.0, value))
  {
    header.hasNumberOfFrames = true;
    header.numberOfFrames = static_cast<unsigned int>(value);
  }
  double rows = 0;
  double columns = 0;
  if (whole(0x0028, 0x0010, 0, 65535, rows) && whole(0x0028, 0x0011, 0, 65535, columns))
  {
    header.rows = static_cast<unsigned int>(rows);
    header.columns = static_cast<unsigned int>(columns);
  }
  // A Frame Time Vector of another count than the frames times none of them.
  if (header.frameTimeVector.size() != header.numberOfFrames)
    header.frameTimeVector.clear();
  if (bad)
    return false;
  // The header is read up to the pixel data, which it does not include; an
  // image pixel description stands for them.
  header.hasPixelData = pixelData && header.rows > 0 && header.columns > 0 && header.bitsAllocated > 0;
  if (header.hasPixelData)
  {
    const std::string pixelProblem =
      PixelDescriptionProblem(header, hasHighBit ? static_cast<int>(highBit) : -1, text(0x0028, 0x1053),
                              text(0x0028, 0x1052));
    if (!pixelProblem.empty())
      return fail(pixelProblem);
    const std::string lutProblem = ReadModalityLUT(dataSet, header);
    if (!lutProblem.empty())
      return fail(lutProblem);
    const std::string groupsProblem = ReadFunctionalGroups(dataSet, filter, header);
    if (!groupsProblem.empty())
      return fail(groupsProblem);
  }
  const std::vector<double> pixelSpacing = ParseNumbers(text(0x0028, 0x0030));
  if (pixelSpacing.size() == 2 &&
      std::all_of(pixelSpacing.begin(), pixelSpacing.end(), [](double v) { return std::isfinite(v); }))
    std::copy(pixelSpacing.begin(), pixelSpacing.end(), header.pixelSpacing);
  header.gridFrameOffsets = static_cast<unsigned int>(std::min<std::size_t>(ParseNumbers(text(0x3004, 0x000c)).size(), 1u << 30));
  const std::vector<double> doseScaling = ParseNumbers(text(0x3004, 0x000e));
  if (doseScaling.size() == 1 && std::isfinite(doseScaling[0]))
  {
    header.hasDoseGridScaling = true;
    header.doseGridScaling = doseScaling[0];
  }

  // No more pixels than the file can deliver: what its header asks for is
  // allocated before the pixels are decoded.
  if (header.hasPixelData)
  {
    std::error_code error;
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path, error));
    const double pixelBytes = static_cast<double>(header.rows) * header.columns * header.numberOfFrames *
                              header.samplesPerPixel * header.bitsAllocated / 8.0;
    const double deliverable = error ? 0.0 : fileBytes * MaximumCompressionRatio(header.transferSyntaxUID);
    if (pixelBytes > deliverable)
    {
      std::ostringstream problem;
      problem.imbue(std::locale::classic());
      problem << "its header asks for " << std::fixed << std::setprecision(0) << pixelBytes
              << " bytes of pixels, more than its " << fileBytes << " bytes can hold";
      return fail(problem.str());
    }
    if (layout.nativeBytes != UnknownPixelDataBytes)
    {
      const std::string shortData = ShortPixelDataProblem(header, layout.nativeBytes);
      if (!shortData.empty())
        return fail(shortData);
    }
    const std::string codestream = CodestreamProblem(header, path, layout);
    if (!codestream.empty())
      return fail(codestream);
    // GDCM 3.0 interleaves the byte segments of RLE pixels of several
    // samples of more than 8 bits in the wrong order (pydicom's
    // SC_rgb_rle_16bit.dcm, red in every pixel, arrives as 0, 65280, 255):
    // such a file would load with wrong colours.
    if (header.transferSyntaxUID == "1.2.840.10008.1.2.5" && header.samplesPerPixel > 1 && header.bitsAllocated > 8)
      return fail("its RLE pixel data of " + std::to_string(header.samplesPerPixel) + " samples of " +
                  std::to_string(header.bitsAllocated) +
                  " bits are not supported (the DICOM library decodes them in the wrong order)");
    // What the reading program may hold, it checks itself (this runs in
    // the helper, under the helper's limit).
    const double memory = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
    if (memory > 0 && pixelBytes > memory)
      return fail("its pixels need more memory than this computer has");
  }

  if (withTags)
  {
    CollectTags(file.GetHeader(), filter, header);
    CollectTags(dataSet, filter, header);
  }
  return true;
}

bool ReadDICOMSeriesInstanceUID(const std::string& path, std::string& uid)
{
  const gdcm::Tag seriesTag(0x0020, 0x000e);
  std::string problem;
  if (!CheckDICOMFileStructure(path, problem))
    return false;
  const std::unique_ptr<gdcm::Reader> reader =
    ReadPartly(path, [&seriesTag](gdcm::Reader& partial) { return partial.ReadSelectedTags({ seriesTag }); });
  if (!reader)
    return false;
  try
  {
    gdcm::StringFilter filter;
    filter.SetFile(reader->GetFile());
    const gdcm::DataSet& dataSet = reader->GetFile().GetDataSet();
    uid = dataSet.FindDataElement(seriesTag) ? TrimPadding(filter.ToString(seriesTag)) : std::string();
    return true;
  }
  catch (const std::exception&)
  {
    return false;
  }
}

void ReadDICOMImageInformation(DICOMFileHeader& header)
{
  DICOMImageSource source(header);
  auto io = itk::GDCMImageIO::New();
  io->SetFileName(source.Path());
  io->ReadImageInformation();
  header.imageDimension = std::min(io->GetNumberOfDimensions(), 3u);
  for (unsigned int c = 0; c < 3; ++c)
  {
    const bool given = c < header.imageDimension;
    header.dimensions[c] = given ? io->GetDimensions(c) : 1;
    header.imageOrigin[c] = given ? io->GetOrigin(c) : 0.0;
    header.imageSpacing[c] = given ? io->GetSpacing(c) : 1.0;
    const std::vector<double> axis = io->GetDirection(given ? c : 0);
    for (unsigned int r = 0; r < 3; ++r)
      header.imageDirection[3 * c + r] = given && r < axis.size() ? axis[r] : 0.0;
  }
  header.ioPixelType = static_cast<int>(io->GetPixelType());
  header.ioComponentType = static_cast<int>(io->GetComponentType());
  header.components = io->GetNumberOfComponents();
  header.imageBytes = io->GetImageSizeInBytes();
  header.hasImageInformation = true;
  DICOMPalette palette;
  if (ReadDICOMPalette16(header, palette))
  {
    header.ioPixelType = static_cast<int>(itk::IOPixelEnum::RGB);
    header.ioComponentType = static_cast<int>(itk::IOComponentEnum::USHORT);
    header.components = 3;
    header.imageBytes = std::size_t(header.rows) * header.columns * header.numberOfFrames * 6;
  }
}

bool ReadDICOMPalette16(const DICOMFileHeader& header, DICOMPalette& palette)
{
  if (header.photometricInterpretation != "PALETTE COLOR" || header.samplesPerPixel != 1)
    return false;
  const std::unique_ptr<gdcm::Reader> reader = ReadUpToPixelData(header.path);
  if (!reader)
    throw std::runtime_error("GDCM cannot parse it");
  const gdcm::DataSet& dataSet = reader->GetFile().GetDataSet();
  const bool bigEndian = header.transferSyntaxUID == "1.2.840.10008.1.2.2";
  const auto u16 = [bigEndian](const char* b) { return U16Of(b, bigEndian); };
  for (unsigned int c = 0; c < 3; ++c)
  {
    const gdcm::Tag descriptorTag(0x0028, static_cast<std::uint16_t>(0x1101 + c));
    const gdcm::Tag dataTag(0x0028, static_cast<std::uint16_t>(0x1201 + c));
    if (!dataSet.FindDataElement(descriptorTag) || !dataSet.FindDataElement(dataTag))
      return false; // segmented or absent: GDCM's reading
    const gdcm::ByteValue* descriptor = dataSet.GetDataElement(descriptorTag).GetByteValue();
    const gdcm::ByteValue* data = dataSet.GetDataElement(dataTag).GetByteValue();
    if (!descriptor || descriptor->GetLength() != 6 || !data)
      return false;
    const char* d = descriptor->GetPointer();
    if (u16(d + 4) != 16)
      return false; // 8-bit entries: ITK's GDCM image IO reads them whole
    const std::size_t entries = u16(d) == 0 ? 65536 : u16(d);
    const std::uint16_t firstRaw = u16(d + 2);
    palette.first[c] = header.pixelRepresentation == 1 ? static_cast<std::int16_t>(firstRaw) : firstRaw;
    if (data->GetLength() < 2 * entries)
      throw std::runtime_error("its palette data are shorter than their descriptor says");
    palette.entries[c].resize(entries);
    for (std::size_t i = 0; i < entries; ++i)
      palette.entries[c][i] = u16(data->GetPointer() + 2 * i);
  }
  return true;
}

namespace
{
// Joins the fragments of each frame of encapsulated pixel data into one:
// the frames start at the fragments the basic offset table points to where
// it has one offset per frame, else at the fragments that start a code
// stream (a JPEG start of image, which the codec's entropy-coded data never
// hold). Throws where that gives another count than the header's frames.
void JoinFrameFragments(gdcm::DataSet& dataSet, const DICOMFileHeader& header)
{
  gdcm::DataElement pixels = dataSet.GetDataElement(PixelDataTag);
  const gdcm::SequenceOfFragments* fragments = pixels.GetSequenceOfFragments();
  if (!fragments)
    return;
  const std::size_t count = fragments->GetNumberOfFragments();
  std::vector<std::uint64_t> offsets; // of each fragment's item from the first
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < count; ++i)
  {
    offsets.push_back(offset);
    const gdcm::ByteValue* value = fragments->GetFragment(i).GetByteValue();
    offset += 8 + (value ? static_cast<std::uint64_t>(value->GetLength()) : 0);
  }
  std::vector<bool> starts(count, false);
  const gdcm::ByteValue* table = fragments->GetTable().GetByteValue();
  std::size_t frames = 0;
  if (table && table->GetLength() == 4 * header.numberOfFrames)
    for (std::size_t f = 0; f < header.numberOfFrames; ++f)
    {
      const auto* b = reinterpret_cast<const unsigned char*>(table->GetPointer() + 4 * f);
      const std::uint64_t at = std::uint64_t(b[0]) | std::uint64_t(b[1]) << 8 | std::uint64_t(b[2]) << 16 |
                               std::uint64_t(b[3]) << 24;
      const auto found = std::find(offsets.begin(), offsets.end(), at);
      if (found != offsets.end() && !starts[found - offsets.begin()])
      {
        starts[found - offsets.begin()] = true;
        ++frames;
      }
    }
  if (frames != header.numberOfFrames || !starts[0])
  {
    frames = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
      const gdcm::ByteValue* value = fragments->GetFragment(i).GetByteValue();
      const auto* b = value && value->GetLength() >= 2 ? reinterpret_cast<const unsigned char*>(value->GetPointer()) : nullptr;
      starts[i] = b && b[0] == 0xff && b[1] == 0xd8;
      frames += starts[i] ? 1 : 0;
    }
  }
  if (frames != header.numberOfFrames || count == 0 || !starts[0])
    throw std::runtime_error("its " + std::to_string(count) + " fragments of pixel data cannot be told apart into its " +
                             std::to_string(header.numberOfFrames) + " frames");
  gdcm::SmartPointer<gdcm::SequenceOfFragments> joined = new gdcm::SequenceOfFragments;
  std::vector<char> frame;
  const auto flush = [&joined, &frame]() {
    if (frame.size() % 2 != 0)
      frame.push_back('\0');
    gdcm::Fragment fragment;
    fragment.SetByteValue(frame.data(), static_cast<std::uint32_t>(frame.size()));
    joined->AddFragment(fragment);
    frame.clear();
  };
  for (std::size_t i = 0; i < count; ++i)
  {
    if (starts[i] && i > 0)
      flush();
    if (const gdcm::ByteValue* value = fragments->GetFragment(i).GetByteValue())
      frame.insert(frame.end(), value->GetPointer(), value->GetPointer() + value->GetLength());
  }
  flush();
  pixels.SetValue(*joined); // of undefined length, as encapsulated pixel data are
  dataSet.Replace(pixels);
}
} // namespace

DICOMImageSource::DICOMImageSource(const DICOMFileHeader& header, bool forPixels)
  : m_Path(header.path)
{
  // GDCM reads the frame offsets of an RT dose along its Number of Frames
  // and stops the process when there is none, or fewer than two offsets;
  // a dose of one frame gets both (the offsets 0 and 1 mm: one frame has
  // no spacing of its own).
  const bool dose = header.sopClassUID == "1.2.840.10008.5.1.4.1.1.481.2";
  const bool doseWithoutFrames =
    dose && header.numberOfFrames == 1 && !(header.hasNumberOfFrames && header.gridFrameOffsets >= 2);
  // ITK's GDCM image IO turns MONOCHROME1 pixels into MONOCHROME2 ones by
  // inverting them over the range of the type. In DICOM, MONOCHROME1 only
  // says how the values are to be shown (the lowest white): the stored
  // values are what the modality LUT (rescale slope and intercept) turns
  // into the modality's units, as pydicom delivers them; the photometric
  // interpretation stays in the image's DICOM.0028.0004 property. The
  // copy says MONOCHROME2 so that the stored values arrive unchanged.
  // A palette of 16-bit entries is applied by the reader itself (see
  // ReadDICOMPalette16): the copy says MONOCHROME2, so that the indices
  // arrive.
  DICOMPalette palette;
  const bool monochrome1 = forPixels && (header.photometricInterpretation == "MONOCHROME1" ||
                                         ReadDICOMPalette16(header, palette));
  // Pixels asked for as stored (frames of their own rescales, see
  // storedValues) come from a copy without the rescale: top level and
  // functional groups.
  const bool stored = forPixels && header.storedValues;
  const bool fragmented = forPixels && header.fragmentedFrames;
  if (!doseWithoutFrames && !monochrome1 && !stored && !fragmented)
    return;
  gdcm::Reader reader;
  reader.SetFileName(header.path.c_str());
  if (!reader.Read())
    throw std::runtime_error("GDCM cannot parse it");
  gdcm::DataSet& dataSet = reader.GetFile().GetDataSet();
  const auto replace = [&dataSet](const gdcm::Tag& tag, const gdcm::VR& vr, const std::string& value) {
    gdcm::DataElement element(tag);
    element.SetVR(vr);
    element.SetByteValue(value.data(), static_cast<std::uint32_t>(value.size()));
    dataSet.Replace(element);
  };
  if (doseWithoutFrames)
  {
    replace(gdcm::Tag(0x0028, 0x0008), gdcm::VR::IS, "1 ");
    if (header.gridFrameOffsets < 2)
      replace(gdcm::Tag(0x3004, 0x000c), gdcm::VR::DS, "0\\1 ");
  }
  if (monochrome1)
    replace(gdcm::Tag(0x0028, 0x0004), gdcm::VR::CS, "MONOCHROME2 ");
  if (stored)
  {
    for (const gdcm::Tag tag : { gdcm::Tag(0x0028, 0x1052), gdcm::Tag(0x0028, 0x1053), gdcm::Tag(0x0028, 0x1054) })
      dataSet.Remove(tag);
    for (const gdcm::Tag groupsTag : { gdcm::Tag(0x5200, 0x9229), gdcm::Tag(0x5200, 0x9230) })
    {
      if (!dataSet.FindDataElement(groupsTag))
        continue;
      gdcm::DataElement groups = dataSet.GetDataElement(groupsTag);
      const gdcm::SmartPointer<gdcm::SequenceOfItems> items = groups.GetValueAsSQ();
      if (!items)
        continue;
      for (std::size_t i = 1; i <= items->GetNumberOfItems(); ++i)
      {
        gdcm::Item& item = items->GetItem(i);
        item.GetNestedDataSet().Remove(gdcm::Tag(0x0028, 0x9145));
        item.SetVLToUndefined();
      }
      items->SetLengthToUndefined();
      groups.SetValue(*items);
      groups.SetVLToUndefined();
      dataSet.Replace(groups);
    }
  }
  if (fragmented)
    JoinFrameFragments(dataSet, header);
  m_MemoryFile = ::memfd_create("vrex-dicom", MFD_CLOEXEC);
  if (m_MemoryFile < 0)
    throw std::runtime_error("no corrected copy of it can be made in memory");
  m_Path = "/proc/self/fd/" + std::to_string(m_MemoryFile);
  // Written through a descriptor of its own (which the stream closes), not
  // by its path: the reader's sandbox opens no file for writing. Read by
  // its path, from its start.
  const int written = ::fcntl(m_MemoryFile, F_DUPFD_CLOEXEC, 0);
  if (written < 0)
    throw std::runtime_error("no corrected copy of it can be made in memory");
  __gnu_cxx::stdio_filebuf<char> copy(written, std::ios::out | std::ios::binary);
  std::ostream stream(&copy);
  gdcm::Writer writer;
  writer.SetFile(reader.GetFile());
  writer.SetStream(stream);
  if (!writer.Write() || !stream.flush())
    throw std::runtime_error("no corrected copy of it can be made in memory");
}

DICOMImageSource::~DICOMImageSource()
{
  if (m_MemoryFile >= 0)
    ::close(m_MemoryFile);
}

bool UnpacksDICOMBitPixels(const DICOMFileHeader& header)
{
  const std::string& syntax = header.transferSyntaxUID;
  return header.bitsAllocated == 1 && header.samplesPerPixel == 1 &&
         (syntax.empty() || syntax == "1.2.840.10008.1.2" || syntax == "1.2.840.10008.1.2.1" ||
          syntax == "1.2.840.10008.1.2.1.99");
}

std::vector<unsigned char> UnpackDICOMBitPixels(const DICOMFileHeader& header)
{
  gdcm::Reader reader;
  reader.SetFileName(header.path.c_str());
  if (!reader.Read())
    throw std::runtime_error("GDCM cannot parse it");
  const gdcm::DataSet& dataSet = reader.GetFile().GetDataSet();
  const gdcm::ByteValue* value =
    dataSet.FindDataElement(PixelDataTag) ? dataSet.GetDataElement(PixelDataTag).GetByteValue() : nullptr;
  if (!value)
    throw std::runtime_error("its pixel data of 1 bit are not native");
  const std::string problem = ShortPixelDataProblem(header, value->GetLength());
  if (!problem.empty())
    throw std::runtime_error(problem);
  const std::size_t pixels = std::size_t(header.rows) * header.columns * header.numberOfFrames;
  const auto* bytes = reinterpret_cast<const unsigned char*>(value->GetPointer());
  std::vector<unsigned char> unpacked(pixels);
  for (std::size_t i = 0; i < pixels; ++i)
    unpacked[i] = static_cast<unsigned char>((bytes[i / 8] >> (i % 8)) & 1u);
  return unpacked;
}

std::string EncodeDICOMFileHeader(const DICOMFileHeader& h)
{
  RecordWriter w;
  for (const std::string* text : { &h.path, &h.problem, &h.seriesInstanceUID, &h.sopInstanceUID, &h.transferSyntaxUID,
                                   &h.sopClassUID, &h.photometricInterpretation })
    w.Text(*text);
  for (bool flag : { h.hasTemporalPosition, h.hasPosition, h.hasOrientation, h.hasTime[AcquisitionTimeSource], h.hasPixelData,
                     h.hasNumberOfFrames, h.hasDoseGridScaling, h.hasImageInformation, h.hasRescale })
    w.Integer(flag);
  w.Integer(static_cast<std::uint64_t>(h.temporalPosition));
  for (double v : h.position)
    w.Number(v);
  for (double v : h.orientation)
    w.Number(v);
  w.Number(h.time[AcquisitionTimeSource]);
  for (unsigned int v : { h.samplesPerPixel, h.bitsAllocated, h.bitsStored, h.numberOfFrames, h.rows, h.columns,
                          h.pixelRepresentation, h.imageDimension, h.components, h.gridFrameOffsets })
    w.Integer(v);
  w.Number(h.pixelSpacing[0]);
  w.Number(h.pixelSpacing[1]);
  w.Number(h.doseGridScaling);
  w.Number(h.rescaleSlope);
  w.Number(h.rescaleIntercept);
  for (int c = 0; c < 3; ++c)
  {
    w.Integer(h.dimensions[c]);
    w.Number(h.imageOrigin[c]);
    w.Number(h.imageSpacing[c]);
  }
  for (double v : h.imageDirection)
    w.Number(v);
  w.Integer(static_cast<std::uint64_t>(h.ioPixelType));
  w.Integer(static_cast<std::uint64_t>(h.ioComponentType));
  w.Integer(h.imageBytes);
  w.Integer(h.tags.size());
  for (const auto& tag : h.tags)
  {
    w.Text(tag.first);
    w.Text(tag.second);
  }
  for (int source = 1; source < DICOMTimeSources; ++source)
  {
    w.Integer(h.hasTime[source]);
    w.Number(h.time[source]);
  }
  w.Integer(h.frames.size());
  for (const DICOMFrame& f : h.frames)
  {
    for (bool flag : { f.hasPosition, f.hasOrientation, f.hasRescale, f.hasTemporalPosition })
      w.Integer(flag);
    for (double v : f.position)
      w.Number(v);
    for (double v : f.orientation)
      w.Number(v);
    for (double v : { f.pixelSpacing[0], f.pixelSpacing[1], f.sliceSpacing, f.rescaleSlope, f.rescaleIntercept })
      w.Number(v);
    w.Integer(static_cast<std::uint64_t>(f.temporalPosition));
    for (int source = 0; source < DICOMTimeSources; ++source)
    {
      w.Integer(f.hasTime[source]);
      w.Number(f.time[source]);
    }
  }
  for (bool flag : { h.hasModalityLUT, h.hasGantryTilt, h.storedValues, h.planarFrames, h.fragmentedFrames })
    w.Integer(flag);
  w.Integer(static_cast<std::uint64_t>(h.lutFirst));
  w.Integer(h.lutBits);
  w.Integer(h.lut.size());
  for (std::uint16_t entry : h.lut)
    w.Integer(entry);
  w.Number(h.gantryTilt);
  w.Integer(h.frame);
  for (const std::string& tag : h.timeTag)
    w.Text(tag);
  w.Integer(h.hasAcquisitionNumber);
  w.Integer(static_cast<std::uint64_t>(h.acquisitionNumber));
  w.Integer(h.hasEchoNumber);
  w.Integer(static_cast<std::uint64_t>(h.echoNumber));
  w.Integer(h.hasEchoTime);
  w.Text(h.imageType);
  w.Text(h.instanceNumber);
  for (double v : { h.echoTime, h.imagerPixelSpacing[0], h.imagerPixelSpacing[1], h.magnification, h.frameTime })
    w.Number(v);
  w.Integer(h.frameTimeVector.size());
  for (double v : h.frameTimeVector)
    w.Number(v);
  return w.Bytes();
}

DICOMFileHeader DecodeDICOMFileHeader(const std::string& record)
{
  RecordReader r(record);
  DICOMFileHeader h;
  for (std::string* text : { &h.path, &h.problem, &h.seriesInstanceUID, &h.sopInstanceUID, &h.transferSyntaxUID,
                             &h.sopClassUID, &h.photometricInterpretation })
    *text = r.Text();
  for (bool* flag : { &h.hasTemporalPosition, &h.hasPosition, &h.hasOrientation, &h.hasTime[AcquisitionTimeSource],
                      &h.hasPixelData, &h.hasNumberOfFrames, &h.hasDoseGridScaling, &h.hasImageInformation,
                      &h.hasRescale })
    *flag = r.Integer() != 0;
  h.temporalPosition = static_cast<long>(r.Integer());
  for (double& v : h.position)
    v = r.Number();
  for (double& v : h.orientation)
    v = r.Number();
  h.time[AcquisitionTimeSource] = r.Number();
  for (unsigned int* v : { &h.samplesPerPixel, &h.bitsAllocated, &h.bitsStored, &h.numberOfFrames, &h.rows,
                           &h.columns, &h.pixelRepresentation, &h.imageDimension, &h.components, &h.gridFrameOffsets })
    *v = static_cast<unsigned int>(r.Integer());
  h.pixelSpacing[0] = r.Number();
  h.pixelSpacing[1] = r.Number();
  h.doseGridScaling = r.Number();
  h.rescaleSlope = r.Number();
  h.rescaleIntercept = r.Number();
  for (int c = 0; c < 3; ++c)
  {
    h.dimensions[c] = r.Integer();
    h.imageOrigin[c] = r.Number();
    h.imageSpacing[c] = r.Number();
  }
  for (double& v : h.imageDirection)
    v = r.Number();
  h.ioPixelType = static_cast<int>(r.Integer());
  h.ioComponentType = static_cast<int>(r.Integer());
  h.imageBytes = r.Integer();
  const std::uint64_t tags = r.Integer();
  for (std::uint64_t i = 0; i < tags; ++i)
  {
    std::string key = r.Text();
    std::string value = r.Text();
    h.tags.emplace_back(std::move(key), std::move(value));
  }
  for (int source = 1; source < DICOMTimeSources; ++source)
  {
    h.hasTime[source] = r.Integer() != 0;
    h.time[source] = r.Number();
  }
  const std::uint64_t frames = r.Integer();
  if (frames > h.numberOfFrames)
    throw std::runtime_error("a damaged header record");
  h.frames.resize(static_cast<std::size_t>(frames));
  for (DICOMFrame& f : h.frames)
  {
    for (bool* flag : { &f.hasPosition, &f.hasOrientation, &f.hasRescale, &f.hasTemporalPosition })
      *flag = r.Integer() != 0;
    for (double& v : f.position)
      v = r.Number();
    for (double& v : f.orientation)
      v = r.Number();
    for (double* v : { &f.pixelSpacing[0], &f.pixelSpacing[1], &f.sliceSpacing, &f.rescaleSlope, &f.rescaleIntercept })
      *v = r.Number();
    f.temporalPosition = static_cast<long>(r.Integer());
    for (int source = 0; source < DICOMTimeSources; ++source)
    {
      f.hasTime[source] = r.Integer() != 0;
      f.time[source] = r.Number();
    }
  }
  for (bool* flag : { &h.hasModalityLUT, &h.hasGantryTilt, &h.storedValues, &h.planarFrames, &h.fragmentedFrames })
    *flag = r.Integer() != 0;
  h.lutFirst = static_cast<long>(r.Integer());
  h.lutBits = static_cast<unsigned int>(r.Integer());
  const std::uint64_t entries = r.Integer();
  if (entries > 65536)
    throw std::runtime_error("a damaged header record");
  h.lut.resize(static_cast<std::size_t>(entries));
  for (std::uint16_t& entry : h.lut)
    entry = static_cast<std::uint16_t>(r.Integer());
  h.gantryTilt = r.Number();
  h.frame = static_cast<unsigned int>(r.Integer());
  for (std::string& tag : h.timeTag)
    tag = r.Text();
  h.hasAcquisitionNumber = r.Integer() != 0;
  h.acquisitionNumber = static_cast<long>(r.Integer());
  h.hasEchoNumber = r.Integer() != 0;
  h.echoNumber = static_cast<long>(r.Integer());
  h.hasEchoTime = r.Integer() != 0;
  h.imageType = r.Text();
  h.instanceNumber = r.Text();
  for (double* v : { &h.echoTime, &h.imagerPixelSpacing[0], &h.imagerPixelSpacing[1], &h.magnification, &h.frameTime })
    *v = r.Number();
  const std::uint64_t frameTimes = r.Integer();
  if (frameTimes > std::max<std::uint64_t>(h.numberOfFrames, 1))
    throw std::runtime_error("a damaged header record");
  h.frameTimeVector.resize(static_cast<std::size_t>(frameTimes));
  for (double& v : h.frameTimeVector)
    v = r.Number();
  return h;
}

bool ParseDICOMTime(const std::string& text, double& seconds)
{
  std::string digits;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '.'; ++i)
  {
    if (text[i] == ':')
      continue;
    if (!std::isdigit(static_cast<unsigned char>(text[i])))
      return false;
    digits += text[i];
  }
  if (digits.empty() || digits.size() % 2 != 0 || digits.size() > 6)
    return false;
  const int hours = std::stoi(digits.substr(0, 2));
  const int minutes = digits.size() >= 4 ? std::stoi(digits.substr(2, 2)) : 0;
  const int wholeSeconds = digits.size() >= 6 ? std::stoi(digits.substr(4, 2)) : 0;
  if (hours > 23 || minutes > 59 || wholeSeconds > 60)
    return false;
  double fraction = 0;
  if (i < text.size())
  {
    const std::string rest = text.substr(i + 1);
    double scale = 0.1;
    for (char c : rest)
    {
      if (!std::isdigit(static_cast<unsigned char>(c)))
        return false;
      fraction += scale * (c - '0');
      scale /= 10;
    }
  }
  seconds = hours * 3600.0 + minutes * 60.0 + wholeSeconds + fraction;
  return true;
}

bool ParseDICOMDateAndTime(const std::string& date, const std::string& time, double& seconds)
{
  std::string digits;
  for (char c : date)
    if (c != '.')
      digits += c;
  if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return false;
  const int year = std::stoi(digits.substr(0, 4));
  const int month = std::stoi(digits.substr(4, 2));
  const int day = std::stoi(digits.substr(6, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31)
    return false;
  double clock = 0;
  if (!time.empty() && !ParseDICOMTime(time, clock))
    return false;
  // Days since 1970-01-01 of the proleptic Gregorian calendar.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const double days = static_cast<double>(era) * 146097.0 + dayOfEra - 719468.0;
  seconds = days * 86400.0 + clock;
  return true;
}

bool ParseDICOMDateTime(const std::string& text, double& seconds)
{
  // An offset from UTC ("&ZZXX", "+0100") follows the fraction.
  std::string value = text.substr(0, text.find_first_of("+-&"));
  if (value.size() < 8)
    return false;
  return ParseDICOMDateAndTime(value.substr(0, 8), value.substr(8), seconds);
}

const char* DICOMTimeSourceName(int source, bool frame)
{
  switch (source)
  {
    case AcquisitionTimeSource:
      return frame ? "Frame Acquisition DateTime (0018,9074)" : "Acquisition DateTime (0008,002A) or Time (0008,0032)";
    case TriggerTimeSource:
      return frame ? "Nominal Cardiac Trigger Delay Time (0020,9153)" : "Trigger Time (0018,1060)";
    case FrameReferenceTimeSource:
      return frame ? "Frame Reference DateTime (0018,9151)" : "Frame Reference Time (0054,1300)";
    default: return "Content Date (0008,0023) and Time (0008,0033)";
  }
}

int DICOMStoredComponentType(const DICOMFileHeader& header)
{
  using C = itk::IOComponentEnum;
  const bool signedValues = header.pixelRepresentation == 1;
  switch (header.bitsAllocated)
  {
    case 8: return static_cast<int>(signedValues ? C::CHAR : C::UCHAR);
    case 16: return static_cast<int>(signedValues ? C::SHORT : C::USHORT);
    case 32: return static_cast<int>(signedValues ? C::INT : C::UINT);
    default: return 0;
  }
}
} // namespace detail
} // namespace vrex
