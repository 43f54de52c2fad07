#include "vrexDICOMFileHeader.h"

#include "vrexDICOMFileStructure.h"
#include "vrexDICOMReaderService.h"

#include <gdcmDataSet.h>
#include <gdcmDicts.h>
#include <gdcmGlobal.h>
#include <gdcmReader.h>
#include <gdcmStringFilter.h>

#include <algorithm>
#include <cctype>
#include <locale>
#include <set>
#include <sstream>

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
    const gdcm::PrivateTag privateTag = dataSet.GetPrivateTag(tag);
    return dicts.GetDictEntry(privateTag).GetVR();
  }
  return dicts.GetDictEntry(tag).GetVR();
}

// Binary values (and those whose VR is unknown) are not kept as text.
bool IsBinary(const gdcm::VR& vr)
{
  constexpr auto binary = gdcm::VR::OB | gdcm::VR::OW | gdcm::VR::OF | gdcm::VR::OD | gdcm::VR::OL | gdcm::VR::OV |
                          gdcm::VR::UN | gdcm::VR::SQ;
  return vr == gdcm::VR::INVALID || vr == gdcm::VR::VR_END || (static_cast<long long>(static_cast<gdcm::VR::VRType>(vr)) & binary) != 0;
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
      header.tags.emplace_back(DICOMReaderService::PropertyKey(tag.GetGroup(), tag.GetElement()),
                               TrimPadding(filter.ToString(element)));
    }
    catch (const std::exception&)
    {
      // A value GDCM cannot render as text is left out like a binary one.
    }
  }
}
} // namespace

double DICOMFileHeader::DistanceAlong(const double o[6]) const
{
  const double normal[3] = { o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5], o[0] * o[4] - o[1] * o[3] };
  return normal[0] * position[0] + normal[1] * position[1] + normal[2] * position[2];
}

bool ReadDICOMFileHeader(const std::string& path, DICOMFileHeader& header, bool withTags)
{
  header = DICOMFileHeader();
  header.path = path;
  if (!CheckDICOMFileStructure(path, header.problem))
    return false;
  gdcm::Reader reader;
  reader.SetFileName(path.c_str());
  bool read = false;
  try
  {
    read = reader.ReadUpToTag(PixelDataTag, { PixelDataTag });
  }
  catch (const std::exception&)
  {
  }
  if (!read)
  {
    header.problem = "GDCM cannot parse it";
    return false;
  }
  const gdcm::File& file = reader.GetFile();
  const gdcm::DataSet& dataSet = file.GetDataSet();
  gdcm::StringFilter filter;
  filter.SetFile(file);
  const auto text = [&](uint16_t group, uint16_t element) {
    const gdcm::Tag tag(group, element);
    return dataSet.FindDataElement(tag) ? TrimPadding(filter.ToString(tag)) : std::string();
  };

  header.seriesInstanceUID = text(0x0020, 0x000e);
  header.sopInstanceUID = text(0x0008, 0x0018);
  const std::vector<double> temporal = ParseNumbers(text(0x0020, 0x0100));
  if (temporal.size() == 1)
  {
    header.hasTemporalPosition = true;
    header.temporalPosition = static_cast<long>(temporal[0]);
  }
  const std::vector<double> position = ParseNumbers(text(0x0020, 0x0032));
  if (position.size() == 3)
  {
    header.hasPosition = true;
    std::copy(position.begin(), position.end(), header.position);
  }
  const std::vector<double> orientation = ParseNumbers(text(0x0020, 0x0037));
  if (orientation.size() == 6)
  {
    header.hasOrientation = true;
    std::copy(orientation.begin(), orientation.end(), header.orientation);
  }
  header.hasAcquisitionTime = ParseDICOMTime(text(0x0008, 0x0032), header.acquisitionTime);
  const std::vector<double> samples = ParseNumbers(text(0x0028, 0x0002));
  if (samples.size() == 1)
    header.samplesPerPixel = static_cast<unsigned int>(samples[0]);
  const std::vector<double> bits = ParseNumbers(text(0x0028, 0x0100));
  if (bits.size() == 1)
    header.bitsAllocated = static_cast<unsigned int>(bits[0]);
  const std::vector<double> frames = ParseNumbers(text(0x0028, 0x0008));
  if (frames.size() == 1 && frames[0] >= 1)
    header.numberOfFrames = static_cast<unsigned int>(frames[0]);

  const std::vector<double> rows = ParseNumbers(text(0x0028, 0x0010));
  const std::vector<double> columns = ParseNumbers(text(0x0028, 0x0011));
  if (rows.size() == 1 && columns.size() == 1)
  {
    header.rows = static_cast<unsigned int>(rows[0]);
    header.columns = static_cast<unsigned int>(columns[0]);
  }
  // The header is read up to the pixel data, which it does not include; an
  // image pixel description stands for them.
  header.hasPixelData = header.rows > 0 && header.columns > 0 && header.bitsAllocated > 0;
  const std::vector<double> pixelSpacing = ParseNumbers(text(0x0028, 0x0030));
  if (pixelSpacing.size() == 2)
    std::copy(pixelSpacing.begin(), pixelSpacing.end(), header.pixelSpacing);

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
  gdcm::Reader reader;
  reader.SetFileName(path.c_str());
  try
  {
    if (!reader.ReadSelectedTags({ seriesTag }))
      return false;
    gdcm::StringFilter filter;
    filter.SetFile(reader.GetFile());
    const gdcm::DataSet& dataSet = reader.GetFile().GetDataSet();
    uid = dataSet.FindDataElement(seriesTag) ? TrimPadding(filter.ToString(seriesTag)) : std::string();
    return true;
  }
  catch (const std::exception&)
  {
    return false;
  }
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
} // namespace detail
} // namespace vrex
