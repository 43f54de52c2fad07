#include "vrexDICOMReaderService.h"

#include "vrexDICOMFileHeader.h"
#include "vrexDICOMMimeType.h"

#include <vrexArbitraryTimeGeometry.h>
#include <vrexException.h>
#include <vrexLocaleSwitch.h>
#include <vrexPlatformDiagnostics.h>
#include <vrexTemporoSpatialStringProperty.h>

#include <itkGDCMImageIO.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

namespace vrex
{
namespace
{
namespace fs = std::filesystem;
using detail::DICOMFileHeader;

bool SameFile(const std::string& a, const std::string& b)
{
  std::error_code error;
  return fs::equivalent(a, b, error);
}

DICOMFileHeader RequireHeader(const std::string& path)
{
  DICOMFileHeader header;
  if (!detail::ReadDICOMFileHeader(path, header, true))
    vrexThrow() << "Cannot read the DICOM file \"" << path << "\": " << header.problem << ".";
  if (!header.hasPixelData)
    vrexThrow() << "Cannot read the DICOM file \"" << path << "\": it holds no pixel data.";
  return header;
}

// The files of the series of file in its directory: the DICOM files there
// (by the marker) with its SeriesInstanceUID, by file name; only file when
// it names no series. Only the UID of each file is read, so that other
// files of the directory, damaged ones included, are never decoded.
std::vector<std::string> SeriesFiles(const std::string& file, const std::string& seriesInstanceUID)
{
  if (seriesInstanceUID.empty())
    return { file };
  fs::path directory = fs::path(file).parent_path();
  if (directory.empty())
    directory = ".";
  std::vector<std::string> candidates;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
  {
    std::error_code typeError;
    if (it->is_regular_file(typeError))
      candidates.push_back(it->path().string());
  }
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::string> files;
  for (const std::string& candidate : candidates)
  {
    if (SameFile(candidate, file))
    {
      files.push_back(file);
      continue;
    }
    std::string uid;
    if (DICOMMimeType::HasDICOMMarker(candidate) && detail::ReadDICOMSeriesInstanceUID(candidate, uid) &&
        uid == seriesInstanceUID)
      files.push_back(candidate);
  }
  if (std::find(files.begin(), files.end(), file) == files.end())
    files.push_back(file);
  return files;
}

// One time step: its slices, sorted along the normal.
using Step = std::vector<DICOMFileHeader>;

bool Near(double a, double b)
{
  return std::abs(a - b) <= 1e-4 * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

// Throws unless every file has the size, orientation and pixel spacing of
// the first.
void CheckSameGrid(const std::vector<DICOMFileHeader>& headers, const std::string& file)
{
  const DICOMFileHeader& first = headers.front();
  for (const DICOMFileHeader& header : headers)
  {
    const char* what = nullptr;
    if (header.rows != first.rows || header.columns != first.columns)
      what = "size";
    else if (!std::equal(header.orientation, header.orientation + 6, first.orientation,
                         [](double a, double b) { return std::abs(a - b) <= 1e-4; }))
      what = "orientation";
    else if (!Near(header.pixelSpacing[0], first.pixelSpacing[0]) || !Near(header.pixelSpacing[1], first.pixelSpacing[1]))
      what = "pixel spacing";
    if (what)
      vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": the " << what << " of \"" << header.path
                  << "\" differs from that of \"" << first.path << "\".";
  }
}

std::vector<Step> SortIntoSteps(std::vector<DICOMFileHeader> headers, const std::string& file)
{
  CheckSameGrid(headers, file);
  const std::size_t withTemporal = std::count_if(
    headers.begin(), headers.end(), [](const DICOMFileHeader& h) { return h.hasTemporalPosition; });
  if (withTemporal != 0 && withTemporal != headers.size())
    vrexThrow() << "Cannot read the DICOM series of \"" << file
                << "\": some of its files have a temporal position (0020,0100) and some do not.";
  std::map<long, Step> byPosition;
  for (DICOMFileHeader& header : headers)
    byPosition[header.temporalPosition].push_back(std::move(header));

  const bool positioned = std::all_of(
    byPosition.begin(), byPosition.end(), [](const auto& entry) {
      return std::all_of(entry.second.begin(), entry.second.end(),
                         [](const DICOMFileHeader& h) { return h.hasPosition; });
    });
  const double* orientation = byPosition.begin()->second.front().orientation;
  std::vector<Step> steps;
  for (auto& entry : byPosition)
  {
    Step step = std::move(entry.second);
    if (positioned)
      std::stable_sort(step.begin(), step.end(), [orientation](const DICOMFileHeader& a, const DICOMFileHeader& b) {
        return a.DistanceAlong(orientation) < b.DistanceAlong(orientation);
      });
    steps.push_back(std::move(step));
  }

  const Step& first = steps.front();
  for (const Step& step : steps)
    if (step.size() != first.size())
      vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": its temporal positions hold "
                  << first.size() << " and " << step.size() << " slices.";
  if (!positioned)
    return steps;

  // Slices at one position, or gaps of differing size, would be stacked
  // into a volume of wrong geometry.
  const std::size_t n = first.size();
  const double mean =
    n > 1 ? (first.back().DistanceAlong(orientation) - first.front().DistanceAlong(orientation)) / (n - 1) : 0.0;
  const double tolerance = std::max(1e-3, 0.01 * std::abs(mean));
  for (const Step& step : steps)
    for (std::size_t k = 1; k < n; ++k)
      if (step[k].DistanceAlong(orientation) - step[k - 1].DistanceAlong(orientation) < 1e-6)
        vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": \"" << step[k - 1].path << "\" and \""
                    << step[k].path << "\" lie at the same position.";
  for (const Step& step : steps)
    for (std::size_t k = 0; k < n; ++k)
    {
      const double distance = step[k].DistanceAlong(orientation);
      const double gap = k > 0 ? distance - step[k - 1].DistanceAlong(orientation) : mean;
      if (std::abs(gap - mean) > tolerance)
        vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": its slice spacing is irregular (" << gap
                    << " mm between \"" << step[k - 1].path << "\" and \"" << step[k].path << "\", " << mean
                    << " mm on average).";
      if (std::abs(distance - first[k].DistanceAlong(orientation)) > tolerance)
        vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": slice \"" << step[k].path
                    << "\" does not lie on the grid of the first temporal position.";
    }
  return steps;
}

// ITK's view of one file (image information read).
itk::GDCMImageIO::Pointer OpenSlice(const std::string& path)
{
  auto io = itk::GDCMImageIO::New();
  io->SetFileName(path);
  try
  {
    io->ReadImageInformation();
  }
  catch (const std::exception& e)
  {
    vrexThrow() << "Cannot read the DICOM file \"" << path << "\": " << e.what();
  }
  return io;
}

// Throws unless slice fits the first slice of the series.
void CheckFits(itk::GDCMImageIO* slice, itk::GDCMImageIO* first)
{
  const auto fail = [&](const char* what) {
    vrexThrow() << "Cannot read the DICOM series of \"" << first->GetFileName() << "\": the " << what << " of \""
                << slice->GetFileName() << "\" differs from that of the first slice.";
  };
  for (unsigned int i = 0; i < 2; ++i)
  {
    if (slice->GetDimensions(i) != first->GetDimensions(i))
      fail("size");
    if (!Near(slice->GetSpacing(i), first->GetSpacing(i)))
      fail("pixel spacing");
    for (unsigned int r = 0; r < 3; ++r)
      if (std::abs(slice->GetDirection(i)[r] - first->GetDirection(i)[r]) > 1e-4)
        fail("orientation");
  }
  if (slice->GetPixelType() != first->GetPixelType() || slice->GetComponentType() != first->GetComponentType() ||
      slice->GetNumberOfComponents() != first->GetNumberOfComponents() ||
      slice->GetImageSizeInBytes() != first->GetImageSizeInBytes())
    fail("pixel type");
}

void ReadPixels(itk::GDCMImageIO* io, void* buffer)
{
  try
  {
    io->Read(buffer);
  }
  catch (const std::exception& e)
  {
    vrexThrow() << "Cannot read the pixels of the DICOM file \"" << io->GetFileName() << "\": " << e.what();
  }
}

// Time bounds from the steps' acquisition times (ms after the first step),
// or null when a step has none or they do not increase.
TimeGeometry::Pointer AcquisitionTimeGeometry(const std::vector<Step>& steps, const BaseGeometry* geometry)
{
  std::vector<double> starts;
  for (const Step& step : steps)
  {
    bool found = false;
    double earliest = 0;
    for (const DICOMFileHeader& slice : step)
      if (slice.hasAcquisitionTime && (!found || slice.acquisitionTime < earliest))
      {
        earliest = slice.acquisitionTime;
        found = true;
      }
    if (!found)
      return nullptr;
    starts.push_back(earliest);
  }
  for (std::size_t t = 1; t < starts.size(); ++t)
    if (!(starts[t] > starts[t - 1]))
      return nullptr;
  auto timeGeometry = ArbitraryTimeGeometry::New();
  for (std::size_t t = 0; t < starts.size(); ++t)
  {
    const double minimum = (starts[t] - starts[0]) * 1000.0;
    const double maximum = t + 1 < starts.size() ? (starts[t + 1] - starts[0]) * 1000.0
                                                 : minimum + (starts[t] - starts[t - 1]) * 1000.0;
    timeGeometry->AppendNewTimeStepClone(geometry, minimum, maximum);
  }
  timeGeometry->Update();
  return timeGeometry.GetPointer();
}

void StoreTags(const std::vector<Step>& steps, Image* image)
{
  std::map<std::string, TemporoSpatialStringProperty::Pointer> properties;
  for (std::size_t t = 0; t < steps.size(); ++t)
    for (std::size_t k = 0; k < steps[t].size(); ++k)
      for (const auto& tag : steps[t][k].tags)
      {
        auto& property = properties[tag.first];
        if (!property)
          property = TemporoSpatialStringProperty::New();
        property->SetValue(static_cast<TimeStepType>(t), static_cast<itk::IndexValueType>(k), tag.second);
      }
  for (const auto& entry : properties)
    image->SetProperty(entry.first, entry.second);
}
} // namespace

const char* DICOMReaderService::DESCRIPTION()
{
  return "VREX DICOM Reader v2 (autoselect)";
}

std::string DICOMReaderService::PropertyKey(unsigned int group, unsigned int element)
{
  char key[32];
  std::snprintf(key, sizeof key, "DICOM.%04X.%04X", group & 0xffffu, element & 0xffffu);
  return key;
}

DICOMReaderService::DICOMReaderService()
  : AbstractFileReader(DICOMMimeType(), DESCRIPTION())
{
}

DICOMReaderService::DICOMReaderService(const DICOMReaderService& other) = default;
DICOMReaderService::~DICOMReaderService() = default;

DICOMReaderService* DICOMReaderService::Clone() const
{
  return new DICOMReaderService(*this);
}

IFileIO::ConfidenceLevel DICOMReaderService::GetReaderConfidenceLevel() const
{
  // The name decides by the location, the content by the file that holds
  // it (a stream's local copy).
  std::string extension;
  if (!GetMimeType()->MatchesExtension(GetInputLocation(), extension))
    return Unsupported;
  const std::string file = GetLocalFileName();
  if (file.empty() || !DICOMMimeType::HasDICOMMarker(file))
    return Unsupported;
  DICOMFileHeader header;
  // A damaged DICOM file is only partially supported, so that the reader is
  // tried when no other reader is sure, and says what is wrong.
  if (!detail::ReadDICOMFileHeader(file, header, false))
    return PartiallySupported;
  if (!header.hasPixelData)
    return Unsupported;
  const bool samples = header.samplesPerPixel == 1 || header.samplesPerPixel == 3;
  const bool bits = header.bitsAllocated == 8 || header.bitsAllocated == 16 || header.bitsAllocated == 32;
  return samples && bits ? Supported : Unsupported;
}

std::vector<BaseData::Pointer> DICOMReaderService::DoRead()
{
  const std::string file = GetRequiredLocalFileName("a DICOM file");
  // A stream's temporary copy has no series beside it.
  return { ReadSeries(file, GetInputStream() != nullptr).GetPointer() };
}

Image::Pointer DICOMReaderService::ReadSeries(const std::string& path, bool singleFile)
{
  LocaleSwitch cLocale("C");
  DICOMFileHeader given = RequireHeader(path);
  std::vector<DICOMFileHeader> headers;
  if (!singleFile && given.numberOfFrames == 1)
  {
    for (const std::string& file : SeriesFiles(path, given.seriesInstanceUID))
    {
      if (file == path)
      {
        headers.push_back(given);
        continue;
      }
      DICOMFileHeader header = RequireHeader(file);
      // Copies of one image (the same SOP instance, say in other
      // encodings) count once, as the given file.
      if (!header.sopInstanceUID.empty() && header.sopInstanceUID == given.sopInstanceUID)
        continue;
      if (header.numberOfFrames != 1)
      {
        vrex::platform::Diagnostics::Warning("The DICOM series of \"" + path + "\" holds the multi-frame file \"" +
                                             file + "\"; only \"" + path + "\" is read.");
        headers.clear();
        break;
      }
      headers.push_back(std::move(header));
    }
  }
  if (headers.empty())
    headers.push_back(std::move(given));
  const std::vector<Step> steps = SortIntoSteps(std::move(headers), path);
  const std::size_t timeSteps = steps.size();
  const std::size_t slices = steps.front().size();

  itk::GDCMImageIO::Pointer first = OpenSlice(steps.front().front().path);
  const unsigned int fileDimension = first->GetNumberOfDimensions();
  const std::size_t frames = fileDimension > 2 ? first->GetDimensions(2) : 1;
  if (first->GetComponentType() == itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
    vrexThrow() << "Cannot read the DICOM file \"" << first->GetFileName() << "\": its pixel type is not supported.";

  // The geometry of ITK's ImageSeriesReader over these files: the first
  // slice's origin, pixel spacing and (orthogonal) direction, the slice
  // spacing from the first to the last slice.
  std::size_t size[4] = { first->GetDimensions(0), first->GetDimensions(1), slices * frames, timeSteps };
  double origin[4] = { 0, 0, 0, 0 };
  double spacing[4] = { 1, 1, 1, 1 };
  double direction[16] = {};
  const unsigned int dimension = timeSteps > 1 ? 4 : 3;
  for (unsigned int c = 0; c < 3; ++c)
  {
    origin[c] = c < fileDimension ? first->GetOrigin(c) : 0.0;
    spacing[c] = c < fileDimension ? first->GetSpacing(c) : 1.0;
    const std::vector<double> axis = first->GetDirection(c < fileDimension ? c : 0);
    for (unsigned int r = 0; r < 3; ++r)
      direction[r * dimension + c] = c < fileDimension ? axis[r] : 0.0;
  }
  if (fileDimension < 3)
    direction[2 * dimension + 2] = 1.0;
  if (dimension == 4)
    direction[15] = 1.0;
  itk::GDCMImageIO::Pointer last = slices > 1 ? OpenSlice(steps.front().back().path) : first;
  if (slices > 1)
  {
    double norm = 0;
    for (unsigned int r = 0; r < 3; ++r)
      norm += std::pow(last->GetOrigin(r) - first->GetOrigin(r), 2);
    norm = std::sqrt(norm);
    spacing[2] = norm == 0 ? 1.0 : norm / static_cast<double>(slices - 1);
  }

  const PixelType pixelType(first->GetPixelType(), first->GetComponentType(), first->GetNumberOfComponents());
  Image::Pointer image = Image::New();
  image->InitializeByItkMetaData(pixelType, dimension, size, origin, spacing, direction);
  const std::size_t sliceBytes = first->GetImageSizeInBytes();
  for (std::size_t t = 0; t < timeSteps; ++t)
  {
    ImageDataItem::Pointer volume = image->GetVolumeData(static_cast<int>(t));
    if (volume->GetSize() != sliceBytes * slices)
      vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": its pixel data size does not fit its header.";
    char* buffer = static_cast<char*>(volume->GetData());
    for (std::size_t k = 0; k < slices; ++k)
    {
      itk::GDCMImageIO::Pointer io = (t == 0 && k == 0) ? first : OpenSlice(steps[t][k].path);
      CheckFits(io, first);
      ReadPixels(io, buffer + k * sliceBytes);
    }
  }

  if (timeSteps > 1)
    if (TimeGeometry::Pointer timeGeometry = AcquisitionTimeGeometry(steps, image->GetGeometry(0)))
      image->SetTimeGeometry(timeGeometry);
  StoreTags(steps, image);
  return image;
}
} // namespace vrex
