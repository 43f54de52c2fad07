#include "vrexDICOMReaderService.h"

#include "vrexDICOMFileHeader.h"
#include "vrexDICOMHelperWork.h"
#include "vrexReaderProcess.h"
#include "vrexDICOMMimeType.h"

#include <vrexArbitraryTimeGeometry.h>
#include <vrexException.h>
#include <vrexLocaleSwitch.h>
#include <vrexMemoryLimit.h>
#include <vrexPlatformDiagnostics.h>
#include <vrexReadCancellation.h>
#include <vrexTemporoSpatialStringProperty.h>


#include <itkGDCMImageIO.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <filesystem>
#include <future>
#include <iomanip>
#include <locale>
#include <sstream>
#include <map>

#include <cerrno>
#include <cctype>

#include <fcntl.h>
#include <unistd.h>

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

// The helper program beside this library.
const std::string& HelperProgram()
{
  static const std::string program =
    detail::ProgramBesideLibrary(reinterpret_cast<const void*>(&HelperProgram), "VrexDICOMHelper");
  return program;
}

// Refuses image information of header that ITK's GDCM image IO never
// gives (sizes whose product overflows or differs from the bytes the answer
// names, a 2D image of more than one slice, sizes or components beyond an
// image's): throws std::runtime_error with detail::UnusableAnswerText.
void CheckImageInformation(const DICOMFileHeader& header)
{
  // A pixel type without a size is refused as one the reader does not
  // support (see ReadSeries); nothing is sized by it.
  const std::uint64_t componentBytes = detail::DICOMComponentBytes(header.ioComponentType);
  if (componentBytes == 0)
    return;
  const std::uint64_t bytes = detail::AnswerPixelBytes(
    { header.dimensions[0], header.dimensions[1], header.dimensions[2] }, header.components * componentBytes);
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << header.dimensions[0] << " x " << header.dimensions[1] << " x " << header.dimensions[2] << " pixels of "
       << header.components << " components of " << componentBytes << " bytes";
  // 64 PiB: beyond any memory, and far from overflowing in the series'
  // products.
  if (header.imageDimension < 2 || header.imageDimension > 3 || header.components > 4 ||
      (header.imageDimension == 2 && header.dimensions[2] != 1) || bytes > (std::uint64_t(1) << 56) ||
      std::any_of(header.dimensions, header.dimensions + 3, [](std::size_t size) { return size > 0x7fffffffu; }))
    text << " in " << header.imageDimension << " dimensions, a size no image has";
  else if (bytes != header.imageBytes)
    text << " in " << header.imageBytes << " bytes";
  else
    return;
  throw std::runtime_error(detail::UnusableAnswerText(text.str()));
}

// Refuses the tables of header that cannot be used: a Modality LUT of no
// entries or of more than its descriptor allows (65536, of 8 to 16 bits
// each), functional groups of another count than the frames (the helper
// sends none or one per frame): throws std::runtime_error with
// detail::UnusableAnswerText.
void CheckTables(const DICOMFileHeader& header)
{
  if (!header.frames.empty() && header.frames.size() != header.numberOfFrames)
    throw std::runtime_error(detail::UnusableAnswerText(
      "the functional groups of " + std::to_string(header.frames.size()) + " frames for " +
      std::to_string(header.numberOfFrames) + " frames"));
  if (!header.hasModalityLUT)
    return;
  std::string why;
  if (header.lut.empty() || header.lut.size() > 65536)
    why = "a Modality LUT of " + std::to_string(header.lut.size()) + " entries";
  else if (header.lutBits < 8 || header.lutBits > 16)
    why = "a Modality LUT of entries of " + std::to_string(header.lutBits) + " bits";
  else if (std::any_of(header.lut.begin(), header.lut.end(),
                       [&header](std::uint16_t entry) { return (entry >> header.lutBits) != 0; }))
    why = "a Modality LUT entry beyond its " + std::to_string(header.lutBits) + " bits";
  else
    return;
  throw std::runtime_error(detail::UnusableAnswerText(why));
}

// The check of a header answer as it arrives (see detail::RunIsolated):
// a record that cannot be decoded, unusable tables and (where
// withImageInformation) image information no image has refuse it, and its
// helper is ended. An empty answer (a file of another series) passes.
detail::IsolatedAnswerCheck HeaderCheck(bool withImageInformation)
{
  return [withImageInformation](std::size_t, detail::IsolatedResult& result) {
    if (result.value.empty())
      return;
    const DICOMFileHeader header = detail::DecodeDICOMFileHeader(result.value);
    if (!header.problem.empty())
      return;
    CheckTables(header);
    if (withImageInformation && header.hasPixelData)
      CheckImageInformation(header);
  };
}

// The header an isolated scan of path delivered (checked by HeaderCheck);
// false, with the problem set, when the file could not be read.
bool DecodeScan(const detail::IsolatedResult& result, const std::string& path, DICOMFileHeader& header)
{
  header = DICOMFileHeader();
  header.path = path;
  if (result.state != detail::IsolatedResult::Done)
  {
    header.problem = result.value.empty() ? "it cannot be read" : result.value;
    return false;
  }
  try
  {
    header = detail::DecodeDICOMFileHeader(result.value);
  }
  catch (const std::exception& e)
  {
    header.problem = e.what();
    return false;
  }
  header.path = path;
  return header.problem.empty();
}

// The address space a helper may take beyond what it holds: the memory this
// program may still take at the batch, by the one rule of MemoryLeftBytes,
// so that the helper's limit follows this program's (prlimit's) and the
// machine's memory.
std::uint64_t HelperMemoryBudget()
{
  return MemoryLeftBytes();
}

// The size of the largest of the files, or of all of them (0 for a file
// whose size cannot be told).
std::uintmax_t FileBytes(const std::vector<std::string>& paths, bool all = false)
{
  std::uintmax_t largest = 0;
  std::uintmax_t sum = 0;
  for (const std::string& path : paths)
  {
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(path, error);
    if (!error)
    {
      largest = std::max(largest, bytes);
      sum += bytes;
    }
  }
  return all ? sum : largest;
}

// A file's header is read in the helper (see vrexReaderProcess.h) within
// the memory this program may still take, and within what reading the
// header of the largest of the files can need: GDCM holds the data set as
// stored, or inflated for the deflate transfer syntax (below 1100:1, see
// MaximumCompressionRatio), beside its own gigabyte at most. Pixel data are
// not decoded there, so a sound file is never refused for the bound, and a
// damaged one that makes GDCM allocate what its length fields claim is
// refused at that. It may take the time of every reader: 30 s and one more
// for each 8 MB of the file.
detail::IsolationLimits ScanLimits(const std::vector<std::string>& paths)
{
  const std::uintmax_t largest = FileBytes(paths);
  constexpr double DeflateRatio = 1100.0;
  const double headerBytes = static_cast<double>(std::uint64_t(1) << 30) + DeflateRatio * static_cast<double>(largest);
  const std::uint64_t left = HelperMemoryBudget();
  detail::IsolationLimits limits;
  limits.secondsPerItem = detail::ReadTimeLimitForBytes(largest);
  limits.memoryBudget = headerBytes < static_cast<double>(left) ? static_cast<std::uint64_t>(headerBytes) : left;
  return limits;
}

// The results of the header requests of the files at paths, in their
// order: a series of many files is scanned by a few helpers at once, each
// with a run of the files, where each can have the memory of ScanLimits
// within what this program may still take (else by one).
std::vector<detail::IsolatedResult> ScanInHelpers(const std::vector<std::string>& requests,
                                                  const std::vector<std::string>& paths)
{
  constexpr std::size_t FilesPerHelper = 32;
  constexpr std::size_t MostHelpers = 4;
  // The files are read within one time limit, that of all of them (each
  // run counts it from its start, and the runs start together): a series
  // of stalled files is refused once, at that limit.
  detail::IsolationLimits limits = ScanLimits(paths);
  limits.secondsPerItem = limits.secondsInAll = detail::ReadTimeLimitForBytes(FileBytes(paths, true));
  const std::uint64_t left = HelperMemoryBudget();
  std::size_t helpers = std::min(MostHelpers, requests.size() / FilesPerHelper);
  while (helpers > 1 && left / helpers < limits.memoryBudget)
    --helpers;
  const detail::IsolatedAnswerCheck check = HeaderCheck(true);
  if (helpers <= 1)
    return detail::RunIsolated(HelperProgram(), requests, limits, detail::IsolatedResultPlace(), check);
  // The runs are the calling thread's read: its cancellation (Cancel, Quit)
  // ends their helpers as it ends its own.
  const ReadContext context = ReadContext::ForThread();
  const std::size_t share = (requests.size() + helpers - 1) / helpers;
  std::vector<std::future<std::vector<detail::IsolatedResult>>> runs;
  for (std::size_t first = 0; first < requests.size(); first += share)
  {
    const auto begin = requests.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = begin + static_cast<std::ptrdiff_t>(std::min(share, requests.size() - first));
    const std::vector<std::string> run(begin, end);
    runs.push_back(std::async(std::launch::async, ReadContext::Within(context, [run, limits, check]() {
      return detail::RunIsolated(HelperProgram(), run, limits, detail::IsolatedResultPlace(), check);
    })));
  }
  // Every run is waited for (a cancelled one ends at once), then the first
  // run's exception, if any, goes on.
  std::vector<detail::IsolatedResult> results;
  std::exception_ptr failure;
  for (auto& run : runs)
    try
    {
      for (detail::IsolatedResult& result : run.get())
        results.push_back(std::move(result));
    }
    catch (...)
    {
      if (!failure)
        failure = std::current_exception();
    }
  if (failure)
    std::rethrow_exception(failure);
  return results;
}

// The header (with its tags) and ITK's image information of the DICOM file
// at path, read in isolation. False, with the problem set, when the file is
// damaged, GDCM stops on it or ITK refuses it.
bool ScanFile(const std::string& path, DICOMFileHeader& header)
{
  const auto results = detail::RunIsolated(HelperProgram(), { detail::HeaderRequest(path, true, true) },
                                           ScanLimits({ path }), detail::IsolatedResultPlace(), HeaderCheck(true));
  return DecodeScan(results.front(), path, header);
}

DICOMFileHeader RequireHeader(const std::string& path)
{
  DICOMFileHeader header;
  if (!ScanFile(path, header))
    vrexThrow() << "Cannot read the DICOM file \"" << path << "\": " << header.problem << ".";
  if (!header.hasPixelData)
    vrexThrow() << "Cannot read the DICOM file \"" << path << "\": it holds no pixel data.";
  return header;
}

// What the other DICOM files of a directory hold for a series.
struct SeriesScan
{
  std::vector<DICOMFileHeader> members;   // of the series, read
  // Damaged, with the problem: whether they belong to the series is
  // unknown where even their SeriesInstanceUID cannot be read.
  std::vector<DICOMFileHeader> unreadable;
  std::vector<DICOMFileHeader> withoutPixels; // of the series, without pixel data
  // Files that cannot be opened at all (no permission, a link to nothing):
  // whether they belong to the series is unknown.
  std::vector<DICOMFileHeader> unopenable;
};

// Why the file at path cannot be opened for reading ("permission
// denied"); empty when it can.
std::string OpenProblem(const std::string& path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0)
  {
    ::close(fd);
    return std::string();
  }
  std::string text = std::strerror(errno);
  if (!text.empty())
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return "it cannot be opened (" + text + ")";
}

// The DICOM files (by the marker) of the folder of file beside it, and the
// files there that cannot be opened (in scan.unopenable).
std::vector<std::string> SeriesCandidates(const std::string& file, SeriesScan& scan)
{
  fs::path directory = fs::path(file).parent_path();
  if (directory.empty())
    directory = ".";
  std::vector<std::string> candidates;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
  {
    // A look whose answer nobody waits for any more stops.
    if (ReadCancellation::CurrentIsCancelled())
      break;
    // Folders and special files hold no slices; every other entry is a
    // file that may, a link to nothing too.
    std::error_code typeError;
    const fs::file_status status = it->status(typeError);
    switch (status.type())
    {
      case fs::file_type::directory:
      case fs::file_type::block:
      case fs::file_type::character:
      case fs::file_type::fifo:
      case fs::file_type::socket: continue;
      default: break;
    }
    const std::string entry = it->path().string();
    if (status.type() == fs::file_type::regular && SameFile(entry, file))
      continue;
    const std::string problem = OpenProblem(entry);
    if (!problem.empty())
    {
      DICOMFileHeader header;
      header.path = entry;
      header.problem = problem;
      scan.unopenable.push_back(std::move(header));
    }
    else if (status.type() == fs::file_type::regular && DICOMMimeType::HasDICOMMarker(entry))
      candidates.push_back(entry);
  }
  return candidates;
}

// The other files of the series of file in its directory: the DICOM files
// there (by the marker) with its SeriesInstanceUID, by file name. Of the
// other files only that UID is read. Every file is read in isolation, so a
// damaged one costs itself alone. The look at the folder's files (their
// kind, their marker) is this program's own: it runs within the base time
// limit of a read (see LookWithin).
SeriesScan ScanSeriesFiles(const std::string& file, const std::string& seriesInstanceUID)
{
  auto look = std::make_shared<std::pair<SeriesScan, std::vector<std::string>>>();
  const double seconds = detail::ReadTimeLimitForBytes(0);
  if (!detail::LookWithin([look, file]() { look->second = SeriesCandidates(file, look->first); }, seconds))
    vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": its folder did not answer within "
                << static_cast<int>(seconds) << " s when its files were looked at (a mount that does not answer?).";
  SeriesScan scan = std::move(look->first);
  std::vector<std::string> candidates = std::move(look->second);
  std::sort(scan.unopenable.begin(), scan.unopenable.end(),
            [](const DICOMFileHeader& a, const DICOMFileHeader& b) { return a.path < b.path; });
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::string> requests;
  for (const std::string& candidate : candidates)
    requests.push_back(detail::SeriesMemberRequest(candidate, seriesInstanceUID));
  const auto results = ScanInHelpers(requests, candidates);
  // A scan out of time leaves files unread: the series cannot be told.
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (results[i].runTimedOut)
      vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": \"" << candidates[i]
                  << "\" could not be read: " << results[i].value << ", the time limit of all the files of the series.";
  for (std::size_t i = 0; i < candidates.size(); ++i)
  {
    if (results[i].state == detail::IsolatedResult::Done && results[i].value.empty())
      continue;
    DICOMFileHeader header;
    if (!DecodeScan(results[i], candidates[i], header))
      scan.unreadable.push_back(std::move(header));
    else if (header.seriesInstanceUID == seriesInstanceUID)
    {
      if (!header.hasPixelData)
      {
        header.problem = "it holds no pixel data";
        scan.withoutPixels.push_back(std::move(header));
      }
      else
        scan.members.push_back(std::move(header));
    }
  }
  return scan;
}

// One time step: its slices, sorted along the normal.
using Step = std::vector<DICOMFileHeader>;

bool Near(double a, double b)
{
  return std::abs(a - b) <= 1e-4 * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

// A slice for messages: "\"a.dcm\"", or "frame 3 of \"a.dcm\"" for a frame of
// an enhanced multi-frame file.
std::string Named(const DICOMFileHeader& header)
{
  const std::string file = "\"" + header.path + "\"";
  return header.frame == 0 ? file : "frame " + std::to_string(header.frame) + " of " + file;
}

// The frames of an enhanced multi-frame file as slices of their own, each
// with the position, orientation, pixel measures, rescale, temporal
// position and times its functional groups give (the file's own where they
// give none), and ITK's view of one frame. A file of one frame stays named
// as the file.
std::vector<DICOMFileHeader> FramesAsSlices(const DICOMFileHeader& file)
{
  std::vector<DICOMFileHeader> slices;
  const std::size_t count = file.frames.size();
  for (std::size_t i = 0; i < count; ++i)
  {
    const detail::DICOMFrame& frame = file.frames[i];
    DICOMFileHeader slice = file;
    slice.frames.clear();
    slice.frame = count > 1 ? static_cast<unsigned int>(i + 1) : 0;
    slice.numberOfFrames = 1;
    if (frame.hasPosition)
    {
      slice.hasPosition = true;
      std::copy(frame.position, frame.position + 3, slice.position);
      std::copy(frame.position, frame.position + 3, slice.imageOrigin);
    }
    if (frame.hasOrientation)
    {
      slice.hasOrientation = true;
      const double* o = frame.orientation;
      std::copy(o, o + 6, slice.orientation);
      double normal[3];
      detail::SliceNormal(o, normal);
      for (unsigned int r = 0; r < 3; ++r)
      {
        slice.imageDirection[r] = o[r];
        slice.imageDirection[3 + r] = o[3 + r];
        slice.imageDirection[6 + r] = normal[r];
      }
    }
    if (frame.pixelSpacing[0] > 0 && frame.pixelSpacing[1] > 0)
    {
      std::copy(frame.pixelSpacing, frame.pixelSpacing + 2, slice.pixelSpacing);
      slice.imageSpacing[0] = frame.pixelSpacing[1];
      slice.imageSpacing[1] = frame.pixelSpacing[0];
    }
    slice.imageSpacing[2] = frame.sliceSpacing > 0 ? frame.sliceSpacing : 1.0;
    if (frame.hasRescale)
    {
      slice.hasRescale = true;
      slice.rescaleSlope = frame.rescaleSlope;
      slice.rescaleIntercept = frame.rescaleIntercept;
    }
    slice.hasTemporalPosition = frame.hasTemporalPosition;
    slice.temporalPosition = frame.temporalPosition;
    for (int source = 0; source < detail::DICOMTimeSources; ++source)
      if (frame.hasTime[source])
      {
        slice.hasTime[source] = true;
        slice.time[source] = frame.time[source];
        slice.timeTag[source] = detail::DICOMTimeSourceName(source, true);
      }
    slice.imageDimension = 2;
    slice.dimensions[2] = 1;
    slice.imageBytes = count > 0 ? file.imageBytes / count : 0;
    slices.push_back(std::move(slice));
  }
  return slices;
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
      vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": the " << what << " of " << Named(header)
                  << " differs from that of " << Named(first) << ".";
  }
}

// Says so where the slices' positions do not run along their normal (a CT
// series of gantry tilt): the volume is stacked along the normal, as
// pydicom and ITK's series reader stack it, with the distance between the
// positions as its spacing, so that it is sheared against the patient.
void WarnOfTilt(const Step& slices, const double* orientation, const std::string& file)
{
  if (slices.size() < 2)
    return;
  double normal[3];
  detail::SliceNormal(orientation, normal);
  double along = 0;
  double length = 0;
  for (unsigned int r = 0; r < 3; ++r)
  {
    const double d = slices.back().position[r] - slices.front().position[r];
    along += d * normal[r];
    length += d * d;
  }
  length = std::sqrt(length);
  if (length == 0)
    return;
  const double angle = std::acos(std::min(1.0, std::abs(along) / length)) * 180.0 / 3.14159265358979323846;
  // Positions written with six digits stay far below a hundredth of a degree
  // off the normal.
  if (angle < 0.05)
    return;
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(2) << "The slices of the DICOM series of \"" << file
       << "\" are tilted (gantry tilt): their positions run " << angle << "\u00b0 off the slices' normal";
  if (slices.front().hasGantryTilt)
    text << " (its Gantry/Detector Tilt (0018,1120) is " << slices.front().gantryTilt << "\u00b0)";
  text << ". The series is read as a stack along the normal, " << length / static_cast<double>(slices.size() - 1)
       << " mm apart, so that it is sheared against the patient by the tilt.";
  vrex::platform::Diagnostics::Warning(text.str());
}

// What tells apart the time points of slices that repeat at their
// positions without a temporal position, in the order the reader tries
// them: each but the Acquisition Number is a DICOMTimeSource's times.
enum TimePointSource
{
  AcquisitionTimePoints,
  TriggerTimePoints,
  AcquisitionNumberPoints, // by Acquisition Number (0020,0012), timed by its Acquisition Time
  FrameReferenceTimePoints,
  ContentTimePoints,
  TimePointSources,
  NoTimePointSource = -1 // the temporal positions (or a single one)
};

// The DICOMTimeSource whose times time a time point source's points.
int TimeSourceOf(int points)
{
  switch (points)
  {
    case AcquisitionTimePoints:
    case AcquisitionNumberPoints: return detail::AcquisitionTimeSource;
    case TriggerTimePoints: return detail::TriggerTimeSource;
    case FrameReferenceTimePoints: return detail::FrameReferenceTimeSource;
    default: return detail::ContentTimeSource;
  }
}

// The value by which points tells slice's time point, where it has one.
bool TimePointKey(const DICOMFileHeader& slice, int points, double& key)
{
  if (points == AcquisitionNumberPoints)
  {
    key = static_cast<double>(slice.acquisitionNumber);
    return slice.hasAcquisitionNumber;
  }
  const int source = TimeSourceOf(points);
  key = slice.time[source];
  return slice.hasTime[source];
}

// The attributes a time of source of slice was read from, for messages.
std::string TimeTagOf(const DICOMFileHeader& slice, int source)
{
  return slice.timeTag[source].empty() ? detail::DICOMTimeSourceName(source, slice.frame != 0)
                                       : slice.timeTag[source];
}

std::string TimePointSourceName(const DICOMFileHeader& slice, int points)
{
  return points == AcquisitionNumberPoints ? "Acquisition Number (0020,0012)"
                                           : TimeTagOf(slice, TimeSourceOf(points));
}

// "A, B or C" of the time point sources, as slices of frames or of files
// name them.
std::string TimePointSourceNames(bool frames)
{
  std::string names;
  for (int points = 0; points < TimePointSources; ++points)
    names += std::string(points == 0 ? "" : points + 1 == TimePointSources ? " or " : ", ") +
             (points == AcquisitionNumberPoints ? "Acquisition Number (0020,0012)"
                                                : detail::DICOMTimeSourceName(TimeSourceOf(points), frames));
  return names;
}

// A time of source for messages: a clock time ("23:59:55", on a date
// "2026-01-01 23:59:55"), Trigger Times and Frame Reference Times (which
// are offsets) in ms.
std::string TimeText(int source, double seconds)
{
  std::ostringstream text;
  text.imbue(std::locale::classic());
  constexpr double Day = 86400.0;
  const bool dated = seconds >= 2 * Day;
  if (source == detail::TriggerTimeSource || (source == detail::FrameReferenceTimeSource && !dated))
  {
    text << seconds * 1000.0 << " ms";
    return text.str();
  }
  const double days = std::floor(seconds / Day);
  const double clock = seconds - days * Day;
  if (dated)
  {
    // The civil date of days since 1970-01-01 (proleptic Gregorian).
    const long z = static_cast<long>(days) + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long dayOfEra = z - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    const long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    text << std::setfill('0') << std::setw(4) << year << '-' << std::setw(2) << month << '-' << std::setw(2) << day
         << ' ';
  }
  const long long micro = std::llround(clock * 1e6); // of the day
  const long long second = micro / 1000000;
  text << std::setfill('0') << std::setw(2) << second / 3600 << ':' << std::setw(2) << second / 60 % 60 << ':'
       << std::setw(2) << second % 60;
  if (micro % 1000000 != 0)
  {
    std::ostringstream digits;
    digits << std::setfill('0') << std::setw(6) << micro % 1000000;
    std::string part = digits.str();
    part.erase(part.find_last_not_of('0') + 1);
    text << '.' << part;
  }
  return text.str();
}

// Clock times (Acquisition and Content Time) of a series that passes
// midnight under one date, or without one: where the slices' times of one
// day lie less than 12 h apart only across midnight, those after midnight
// are taken on the next day (modulo 24 h). Returns the warnings that say so
// (for a series of several time points: the times of one volume time
// nothing).
std::vector<std::string> UnwrapMidnight(std::vector<DICOMFileHeader>& headers, const std::string& file)
{
  std::vector<std::string> warnings;
  constexpr double Day = 86400.0;
  for (int source : { detail::AcquisitionTimeSource, detail::ContentTimeSource })
  {
    if (!std::all_of(headers.begin(), headers.end(), [source](const DICOMFileHeader& h) { return h.hasTime[source]; }))
      continue;
    const double day = std::floor(headers.front().time[source] / Day);
    std::vector<double> clocks;
    for (const DICOMFileHeader& header : headers)
      clocks.push_back(header.time[source] - day * Day);
    if (clocks.size() < 2 || std::any_of(clocks.begin(), clocks.end(), [](double c) { return c < 0 || c >= Day; }))
      continue;
    std::sort(clocks.begin(), clocks.end());
    std::size_t widest = 0;
    for (std::size_t i = 1; i + 1 < clocks.size(); ++i)
      if (clocks[i + 1] - clocks[i] > clocks[widest + 1] - clocks[widest])
        widest = i;
    const double gap = clocks[widest + 1] - clocks[widest];
    if (gap <= Day / 2 || gap <= clocks.front() + Day - clocks.back())
      continue;
    const double lastAfterMidnight = clocks[widest];
    for (DICOMFileHeader& header : headers)
      if (header.time[source] - day * Day <= lastAfterMidnight)
        header.time[source] += Day;
    warnings.push_back(
      "The times of the DICOM series of \"" + file + "\" pass midnight under one date: its " +
      TimeTagOf(headers.front(), source) + " run from " + TimeText(source, clocks[widest + 1]) + " to " +
      TimeText(source, lastAfterMidnight) + ", so they are taken modulo 24 h (the times after midnight on the next "
      "day).");
  }
  return warnings;
}

// Slices that repeat at their positions without a temporal position get one
// (from 1): the rank of their key at their position by the first time
// point source that gives every position's slices distinct keys, as many
// at each position. Returns that source; NoTimePointSource where the slices
// do not repeat at their positions or have none. Throws where no source
// does, naming two slices at one position that none tells apart.
int AssignTimePoints(std::vector<DICOMFileHeader>& headers, const double* orientation, const std::string& file)
{
  if (!std::all_of(headers.begin(), headers.end(), [](const DICOMFileHeader& h) { return h.hasPosition; }))
    return NoTimePointSource;
  std::vector<std::size_t> order(headers.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return headers[a].DistanceAlong(orientation) < headers[b].DistanceAlong(orientation);
  });
  std::vector<std::vector<std::size_t>> positions;
  for (std::size_t i : order)
    if (!positions.empty() &&
        headers[i].DistanceAlong(orientation) - headers[positions.back().back()].DistanceAlong(orientation) < 1e-6)
      positions.back().push_back(i);
    else
      positions.push_back({ i });
  if (positions.size() == headers.size())
    return NoTimePointSource;
  const auto distinct = [](double a, double b) { return std::abs(a - b) > 1e-6; };
  for (int points = 0; points < TimePointSources; ++points)
  {
    bool orders = true;
    for (std::vector<std::size_t>& at : positions)
    {
      if (at.size() != positions.front().size())
        orders = false;
      std::vector<std::pair<double, std::size_t>> keys;
      for (std::size_t i : at)
      {
        double key = 0;
        if (!TimePointKey(headers[i], points, key))
          orders = false;
        keys.emplace_back(key, i);
      }
      std::sort(keys.begin(), keys.end());
      for (std::size_t k = 1; orders && k < keys.size(); ++k)
        orders = distinct(keys[k].first, keys[k - 1].first);
      if (!orders)
        break;
      for (std::size_t k = 0; k < keys.size(); ++k)
        at[k] = keys[k].second;
    }
    if (!orders)
      continue;
    for (const std::vector<std::size_t>& at : positions)
      for (std::size_t k = 0; k < at.size(); ++k)
        headers[at[k]].temporalPosition = static_cast<long>(k + 1);
    return points;
  }
  const bool frames = headers.front().frame != 0;
  for (const std::vector<std::size_t>& at : positions)
    for (std::size_t a = 0; a < at.size(); ++a)
      for (std::size_t b = a + 1; b < at.size(); ++b)
      {
        bool apart = false;
        for (int points = 0; points < TimePointSources && !apart; ++points)
        {
          double ka = 0;
          double kb = 0;
          apart = TimePointKey(headers[at[a]], points, ka) && TimePointKey(headers[at[b]], points, kb) &&
                  distinct(ka, kb);
        }
        if (!apart)
          vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": " << Named(headers[at[a]]) << " and "
                      << Named(headers[at[b]]) << " lie at the same position, and no time tells them apart (no "
                      << TimePointSourceNames(frames) << " differs between them).";
      }
  const auto most = std::max_element(positions.begin(), positions.end(),
                                     [](const auto& a, const auto& b) { return a.size() < b.size(); });
  const auto fewest = std::min_element(positions.begin(), positions.end(),
                                       [](const auto& a, const auto& b) { return a.size() < b.size(); });
  vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": its slices repeat at their positions ("
              << most->size() << " at that of " << Named(headers[most->front()]) << ", " << fewest->size()
              << " at that of " << Named(headers[fewest->front()]) << "), but neither a temporal position nor any "
              << "one time (" << TimePointSourceNames(frames)
              << ") orders every position's slices into as many time points.";
  return NoTimePointSource;
}

std::vector<Step> SortIntoSteps(std::vector<DICOMFileHeader> headers, const std::string& file, int& toldBy)
{
  CheckSameGrid(headers, file);
  const std::size_t withTemporal = std::count_if(
    headers.begin(), headers.end(), [](const DICOMFileHeader& h) { return h.hasTemporalPosition; });
  if (withTemporal != 0 && withTemporal != headers.size())
    vrexThrow() << "Cannot read the DICOM series of \"" << file
                << (headers.front().frame != 0
                      ? "\": some of its frames have a temporal position (Temporal Position Index (0020,9128)) and "
                        "some do not."
                      : "\": some of its files have a temporal position (0020,0100) and some do not.");
  const std::vector<std::string> midnight = UnwrapMidnight(headers, file);
  toldBy = withTemporal == 0 ? AssignTimePoints(headers, headers.front().orientation, file) : NoTimePointSource;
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
  const auto warnOfMidnight = [&midnight, &steps]() {
    if (steps.size() > 1)
      for (const std::string& warning : midnight)
        vrex::platform::Diagnostics::Warning(warning);
  };
  if (!positioned)
  {
    warnOfMidnight();
    return steps;
  }

  // Slices at one position, or gaps of differing size, would be stacked
  // into a volume of wrong geometry.
  const std::size_t n = first.size();
  const double mean =
    n > 1 ? (first.back().DistanceAlong(orientation) - first.front().DistanceAlong(orientation)) / (n - 1) : 0.0;
  const double tolerance = std::max(1e-3, 0.01 * std::abs(mean));
  for (const Step& step : steps)
    for (std::size_t k = 1; k < n; ++k)
      if (step[k].DistanceAlong(orientation) - step[k - 1].DistanceAlong(orientation) < 1e-6)
        vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": " << Named(step[k - 1]) << " and "
                    << Named(step[k]) << " lie at the same position.";
  for (const Step& step : steps)
    for (std::size_t k = 0; k < n; ++k)
    {
      const double distance = step[k].DistanceAlong(orientation);
      const double gap = k > 0 ? distance - step[k - 1].DistanceAlong(orientation) : mean;
      if (std::abs(gap - mean) > tolerance)
        vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": its slice spacing is irregular (" << gap
                    << " mm between " << Named(step[k - 1]) << " and " << Named(step[k]) << ", " << mean
                    << " mm on average).";
      if (std::abs(distance - first[k].DistanceAlong(orientation)) > tolerance)
        vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": slice " << Named(step[k])
                    << " does not lie on the grid of the first temporal position.";
    }
  WarnOfTilt(first, orientation, file);
  warnOfMidnight();
  return steps;
}

// Whether the pixel types of a and b differ only as their rescales make
// ITK's GDCM image IO choose them: an integer type that holds the rescaled
// range where the rescale slope and intercept are whole numbers, a
// floating-point type where they are not. Such slices are read as one
// image of floating-point values (RescaledComponentType), each with its
// own rescale, as ITK's series reader and pydicom read them.
bool DifferInRescaleOnly(const DICOMFileHeader& a, const DICOMFileHeader& b)
{
  return a.ioComponentType != b.ioComponentType && (a.hasRescale || b.hasRescale) && a.components == 1 &&
         b.components == 1 &&
         a.ioPixelType == static_cast<int>(itk::IOPixelEnum::SCALAR) && a.ioPixelType == b.ioPixelType &&
         detail::DICOMComponentBytes(a.ioComponentType) > 0 && detail::DICOMComponentBytes(b.ioComponentType) > 0;
}

// The one component type of slices whose pixel types differ in their
// rescale alone: float where every slice's type fits in it exactly (8 and
// 16 bits, float), else double. 0 where all slices have one type.
int RescaledComponentType(const std::vector<DICOMFileHeader>& headers)
{
  const int first = headers.front().ioComponentType;
  bool mixed = false;
  bool anyDouble = false;
  for (const DICOMFileHeader& header : headers)
  {
    mixed = mixed || header.ioComponentType != first;
    anyDouble = anyDouble || (header.ioComponentType != static_cast<int>(itk::IOComponentEnum::FLOAT) &&
                              detail::DICOMComponentBytes(header.ioComponentType) > 2);
  }
  if (!mixed)
    return 0;
  return static_cast<int>(anyDouble ? itk::IOComponentEnum::DOUBLE : itk::IOComponentEnum::FLOAT);
}

// Whether header can be a slice of the image of first: the same size,
// orientation, pixel spacing and pixel type (ITK's view of both; pixel
// types that differ in the rescale alone count as one).
bool FitsFirst(const DICOMFileHeader& header, const DICOMFileHeader& first)
{
  const bool rescaledOnly = DifferInRescaleOnly(header, first);
  const auto near = [](const double* a, const double* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (std::abs(a[i] - b[i]) > 1e-4)
        return false;
    return true;
  };
  return header.rows == first.rows && header.columns == first.columns &&
         near(header.orientation, first.orientation, 6) && Near(header.pixelSpacing[0], first.pixelSpacing[0]) &&
         Near(header.pixelSpacing[1], first.pixelSpacing[1]) && header.imageDimension == first.imageDimension &&
         std::equal(header.dimensions, header.dimensions + 3, first.dimensions) &&
         near(header.imageSpacing, first.imageSpacing, 2) && near(header.imageDirection, first.imageDirection, 9) &&
         header.ioPixelType == first.ioPixelType &&
         (rescaledOnly || (header.ioComponentType == first.ioComponentType && header.imageBytes == first.imageBytes)) &&
         header.components == first.components && header.hasDoseGridScaling == first.hasDoseGridScaling;
}

// Up to a few quoted file names of headers, for messages.
std::string FileList(const std::vector<DICOMFileHeader>& headers, bool withProblems)
{
  std::string text;
  const std::size_t shown = std::min<std::size_t>(headers.size(), 8);
  for (std::size_t i = 0; i < shown; ++i)
  {
    text += (i > 0 ? ", \"" : "\"") + headers[i].path + "\"";
    if (withProblems && !headers[i].problem.empty())
      text += " (" + headers[i].problem + ")";
  }
  if (headers.size() > shown)
    text += " and " + std::to_string(headers.size() - shown) + " more";
  return text;
}

// "\"a.dcm\" could not be read: why; \"b.dcm\" …", up to a few files.
std::string Unreadable(const std::vector<DICOMFileHeader>& headers)
{
  std::string text;
  const std::size_t shown = std::min<std::size_t>(headers.size(), 8);
  for (std::size_t i = 0; i < shown; ++i)
    text += (i > 0 ? "; \"" : "\"") + headers[i].path + "\" could not be read: " +
            (headers[i].problem.empty() ? std::string("it cannot be read") : headers[i].problem);
  if (headers.size() > shown)
    text += "; " + std::to_string(headers.size() - shown) + " more could not be read";
  return text;
}

// A number of bytes in whole digits.
std::string ByteCount(double bytes)
{
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(0) << bytes;
  return text.str();
}

// Refuses pixels of bytes bytes that this program cannot hold: beyond the
// memory it may still take (MemoryLeftBytes: what its address-space limit,
// as prlimit sets it, leaves beside what it holds, and at most the physical
// memory available).
void CheckPixelsFitMemory(double bytes, const std::string& path)
{
  const std::uint64_t left = MemoryLeftBytes();
  if (left != UINT64_MAX && bytes > static_cast<double>(left))
    vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": its " << ByteCount(bytes)
                << " bytes of pixels need more memory than this program may use: it may still take "
                << ByteCount(static_cast<double>(left)) << " bytes " << MemoryFiguresText() << ".";
}

// The address space the helper may take for decoding slices of sliceBytes
// into a block of blockBytes: ITK's GDCM image IO decodes a compressed
// slice into a buffer of GDCM's own that it copies into the block, and
// GDCM's JPEG-LS and JPEG 2000 codecs collect the frames of a multi-frame
// file in a growing stream and copy it once more; measured on a blank 1024
// x 1024 x 200 JPEG-LS file (419 MB of pixels) the helper peaks at 1.66 GB
// resident and 2.2 GB of address space, library included (the budget of
// twice the slice and 1 GB refused it). The block, four times the slice
// beside it and 1 GB for the library and the file's own bytes: a file the
// computer can hold is not refused for the budget, while a damaged one
// cannot make GDCM take more.
std::uint64_t PixelReadBudget(std::size_t sliceBytes, std::uint64_t blockBytes)
{
  return blockBytes + 4 * static_cast<std::uint64_t>(sliceBytes) + (std::uint64_t(1) << 30);
}

// The pixels of the slices (sliceBytes each, of the component type
// component where that is given, see PixelsRequest), read in isolation by
// ITK's GDCM image IO into one block of shared memory of the helper, which
// arrives mapped here: the slices in their order, without a copy. The
// helper makes the block once it has decoded the first slice, so that
// nothing is taken for pixels that cannot be decoded. Each slice may take
// the time of every reader (30 s and one more for each 8 MB of its file).
// The block is checked: shared memory that cannot hold the slices is
// refused as an answer this program cannot use.
std::shared_ptr<detail::SharedMemory> ReadSlicePixels(const std::vector<const DICOMFileHeader*>& slices,
                                                      std::size_t sliceBytes, std::uint64_t blockBytes,
                                                      int component)
{
  std::vector<std::string> paths;
  for (const DICOMFileHeader* slice : slices)
    paths.push_back(slice->path);
  detail::IsolationLimits limits;
  limits.secondsPerItem = detail::ReadTimeLimitForBytes(FileBytes(paths));
  // What GDCM needs to decode the slices (PixelReadBudget), within what
  // this program may still take.
  limits.memoryBudget = std::min(HelperMemoryBudget(), PixelReadBudget(sliceBytes, blockBytes));
  limits.continueAfterStop = false;
  std::vector<std::string> requests;
  for (std::size_t k = 0; k < slices.size(); ++k)
    requests.push_back(detail::PixelsRequest(*slices[k], sliceBytes, component, k, slices.size()));
  // The block comes with the last slice, sealed: it is checked before its
  // helper serves again (a refusal of it names that slice's file).
  const auto results =
    detail::RunIsolated(HelperProgram(), requests, limits, detail::IsolatedResultPlace(),
                        [&](std::size_t index, detail::IsolatedResult& result) {
                          if (index + 1 == requests.size())
                            detail::CheckAnswerMemory(result.memory.get(), blockBytes);
                        });
  for (std::size_t k = 0; k < slices.size(); ++k)
  {
    // An allocation that failed in the helper: the limit it had.
    const std::string limit = results[k].state == detail::IsolatedResult::Failed &&
                                  results[k].value == "it needs more memory than it may take"
                                ? " (its helper may take " + ByteCount(static_cast<double>(limits.memoryBudget)) +
                                    " bytes beside what it holds: what decoding the slices needs, within what this"
                                    " program may still take)"
                                : std::string();
    if (results[k].state != detail::IsolatedResult::Done)
      vrexThrow() << "Cannot read the pixels of the DICOM file \"" << slices[k]->path << "\": "
                  << (results[k].value.empty() ? std::string("it cannot be read") : results[k].value) << limit
                  << ".";
  }
  return results.back().memory;
}

// The pixels of the files of one time step (sliceBytes each, in order, of
// the component type component where that is given, see PixelsRequest),
// read by ReadSlicePixels, into the memory volume() gives. volume() is
// called once the helper has decoded them all, so that nothing is
// allocated for pixels that cannot be decoded.
void ReadStepPixels(const Step& step, std::size_t sliceBytes, int component, const std::function<char*()>& volume)
{
  std::vector<const DICOMFileHeader*> slices;
  for (const DICOMFileHeader& slice : step)
    slices.push_back(&slice);
  const std::uint64_t bytes = static_cast<std::uint64_t>(sliceBytes) * slices.size();
  const std::shared_ptr<detail::SharedMemory> block = ReadSlicePixels(slices, sliceBytes, bytes, component);
  std::memcpy(volume(), block->Data(), static_cast<std::size_t>(bytes));
}

// How the reader maps a slice's stored values itself: through a Modality
// LUT Sequence's entries (values below the first mapped one take the first
// entry, those beyond the last entry that one, as the DICOM standard has
// it), or by a slope and intercept (a rescale; an RT dose's scaling to Gy).
struct ValueMap
{
  double slope = 1;
  double intercept = 0;
  const DICOMFileHeader* lut = nullptr;

  // The map of slice's Modality LUT or rescale.
  static ValueMap Of(const DICOMFileHeader& slice)
  {
    if (slice.hasModalityLUT)
      return { 1, 0, &slice };
    return slice.hasRescale ? ValueMap{ slice.rescaleSlope, slice.rescaleIntercept } : ValueMap{};
  }

  double operator()(double stored) const
  {
    if (!lut)
      return stored * slope + intercept;
    const double index =
      std::clamp(stored - static_cast<double>(lut->lutFirst), 0.0, static_cast<double>(lut->lut.size()) - 1.0);
    return lut->lut[static_cast<std::size_t>(index)];
  }
};

template <class From, class To>
void MapValues(const char* stored, std::size_t count, const ValueMap& map, char* out)
{
  for (std::size_t i = 0; i < count; ++i)
  {
    From value;
    std::memcpy(&value, stored + i * sizeof(From), sizeof(From));
    const To mapped = static_cast<To>(map(static_cast<double>(value)));
    std::memcpy(out + i * sizeof(To), &mapped, sizeof(To));
  }
}

template <class To>
void MapValuesFrom(itk::IOComponentEnum from, const char* stored, std::size_t count, const ValueMap& map, char* out)
{
  using C = itk::IOComponentEnum;
  switch (from)
  {
    case C::UCHAR: MapValues<unsigned char, To>(stored, count, map, out); return;
    case C::CHAR: MapValues<signed char, To>(stored, count, map, out); return;
    case C::USHORT: MapValues<std::uint16_t, To>(stored, count, map, out); return;
    case C::SHORT: MapValues<std::int16_t, To>(stored, count, map, out); return;
    case C::UINT: MapValues<std::uint32_t, To>(stored, count, map, out); return;
    case C::INT: MapValues<std::int32_t, To>(stored, count, map, out); return;
    case C::FLOAT: MapValues<float, To>(stored, count, map, out); return;
    case C::DOUBLE: MapValues<double, To>(stored, count, map, out); return;
    default: vrexThrow() << "Cannot map DICOM values of this stored type.";
  }
}

// count stored values (of the component type from) mapped into values of
// the component type to (the mapped types of ReadSeries, and double for
// doses in Gy).
void MapStoredValues(itk::IOComponentEnum from, const char* stored, std::size_t count, const ValueMap& map,
                     itk::IOComponentEnum to, char* out)
{
  using C = itk::IOComponentEnum;
  switch (to)
  {
    case C::UCHAR: MapValuesFrom<unsigned char>(from, stored, count, map, out); return;
    case C::USHORT: MapValuesFrom<std::uint16_t>(from, stored, count, map, out); return;
    case C::FLOAT: MapValuesFrom<float>(from, stored, count, map, out); return;
    case C::DOUBLE: MapValuesFrom<double>(from, stored, count, map, out); return;
    default: vrexThrow() << "Cannot map DICOM values into this type.";
  }
}

// GDCM delivers the frames of colour JPEG-LS without interleave with each
// frame's samples in planes (see DICOMFileHeader::planarFrames): the frames
// of data, of pixels pixels of samples values of bytes each, interleaved
// again.
void InterleaveFrames(char* data, std::size_t frames, std::size_t pixels, std::size_t samples, std::size_t bytes)
{
  std::vector<char> planes(pixels * samples * bytes);
  for (std::size_t f = 0; f < frames; ++f)
  {
    char* frame = data + f * planes.size();
    std::memcpy(planes.data(), frame, planes.size());
    for (std::size_t p = 0; p < pixels; ++p)
      for (std::size_t c = 0; c < samples; ++c)
        std::memcpy(frame + (p * samples + c) * bytes, planes.data() + (c * pixels + p) * bytes, bytes);
  }
}

std::size_t ComponentBytes(itk::IOComponentEnum type)
{
  return detail::DICOMComponentBytes(static_cast<int>(type));
}

// Time bounds of the steps (ms after the first step) from the first time
// source that gives every step a time of its own (its slices' earliest, the
// steps' increasing), that of the time point source toldBy first; where
// none does, the steps of the temporal position (Temporal Position
// Identifier, a frame's index, or the rank by toldBy), taken as seconds
// and said in a warning that names what each source gave, so that a fit's
// rates are not per millisecond unseen.
TimeGeometry::Pointer StepTimeGeometry(const std::vector<Step>& steps, const BaseGeometry* geometry,
                                       const std::string& file, int toldBy)
{
  std::vector<int> sources;
  if (toldBy != NoTimePointSource)
    sources.push_back(TimeSourceOf(toldBy));
  for (int source = 0; source < detail::DICOMTimeSources; ++source)
    if (std::find(sources.begin(), sources.end(), source) == sources.end())
      sources.push_back(source);
  const bool frames = steps.front().front().frame != 0;
  const std::string positionName =
    toldBy != NoTimePointSource ? "time point" : frames ? "Temporal Position Index" : "Temporal Position Identifier";
  const auto at = [&](std::size_t t) { return positionName + " " + std::to_string(steps[t].front().temporalPosition); };
  std::vector<double> starts; // seconds
  std::vector<std::string> absent;  // sources no step has
  std::vector<std::string> untimed; // what other sources gave
  std::string against;              // the first source that runs against the steps
  for (int source : sources)
  {
    std::vector<double> times;
    std::size_t missing = steps.size();
    for (std::size_t t = 0; t < steps.size(); ++t)
    {
      bool found = false;
      double earliest = 0;
      for (const DICOMFileHeader& slice : steps[t])
        if (slice.hasTime[source] && (!found || slice.time[source] < earliest))
        {
          earliest = slice.time[source];
          found = true;
        }
      if (!found)
      {
        missing = t;
        break;
      }
      times.push_back(earliest);
    }
    const std::string tag = TimeTagOf(steps.front().front(), source);
    const auto decreasing = std::adjacent_find(times.begin(), times.end(), [](double a, double b) { return b < a; });
    const auto equal = std::adjacent_find(times.begin(), times.end(), [](double a, double b) { return !(b > a); });
    if (missing == steps.size() && equal == times.end())
    {
      starts = times;
      break;
    }
    if (times.empty())
      absent.push_back(tag);
    else if (missing < steps.size())
      untimed.push_back("its " + tag + " is missing at " + at(missing));
    else if (decreasing != times.end())
    {
      const std::size_t t = static_cast<std::size_t>(decreasing - times.begin());
      if (against.empty())
        against = "its " + tag + " is " + TimeText(source, times[t]) + " at " + at(t) + " and " +
                  TimeText(source, times[t + 1]) + " at " + at(t + 1);
    }
    else
    {
      const std::size_t t = static_cast<std::size_t>(equal - times.begin());
      untimed.push_back("its " + tag + " is " + TimeText(source, times[t]) + " at " + at(t) + " and " + at(t + 1));
    }
  }
  if (starts.empty())
  {
    for (const Step& step : steps)
      starts.push_back(static_cast<double>(step.front().temporalPosition));
    const std::string taken =
      (toldBy != NoTimePointSource ? "their order by " + TimePointSourceName(steps.front().front(), toldBy)
                                   : "their " + std::string(frames ? "Temporal Position Index (0020,9128)"
                                                                  : "Temporal Position Identifier (0020,0100)")) +
      " is taken as seconds, time steps of 1 s assumed.";
    const std::string points = toldBy != NoTimePointSource ? "time points" : "temporal positions";
    std::string text;
    if (!against.empty())
      text = "The times of the DICOM series of \"" + file + "\" run against its " + points + ": " + against + "; " +
             taken;
    else
    {
      std::string found;
      for (std::size_t i = 0; i < absent.size(); ++i)
        found += (i == 0 ? "no " : ", no ") + absent[i];
      for (const std::string& finding : untimed)
        found += (found.empty() ? "" : "; ") + finding;
      text = "The DICOM series of \"" + file + "\" gives its " + std::to_string(steps.size()) + " " + points +
             " no times of their own (" + found + "): " + taken;
    }
    vrex::platform::Diagnostics::Warning(text);
  }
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
  return detail::DICOMPropertyKey(group, element);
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
  LocaleSwitch cLocale("C");
  m_ConfidenceStop.clear();
  const auto results = detail::RunIsolated(HelperProgram(), { detail::HeaderRequest(file, false, false) },
                                           ScanLimits({ file }), detail::IsolatedResultPlace(), HeaderCheck(false));
  if (results.front().state == detail::IsolatedResult::Stopped)
    m_ConfidenceStop = results.front().value;
  DICOMFileHeader header;
  // A damaged DICOM file is only partially supported, so that the reader is
  // tried when no other reader is sure, and says what is wrong.
  if (!DecodeScan(results.front(), file, header))
    return PartiallySupported;
  if (!header.hasPixelData)
    return Unsupported;
  const bool samples = header.samplesPerPixel == 1 || header.samplesPerPixel == 3;
  const bool bits = header.bitsAllocated == 1 || header.bitsAllocated == 8 || header.bitsAllocated == 16 ||
                    header.bitsAllocated == 32;
  return samples && bits ? Supported : Unsupported;
}

std::vector<BaseData::Pointer> DICOMReaderService::DoRead()
{
  const std::string file = GetRequiredLocalFileName("a DICOM file");
  // A file whose helper stopped on it a moment ago is not given another.
  if (!m_ConfidenceStop.empty())
    vrexThrow() << "Cannot read the DICOM file \"" << file << "\": " << m_ConfidenceStop << ".";
  // A stream's temporary copy has no series beside it.
  const px::Any leaveOut = GetOption(LEAVE_OUT_UNREADABLE_FILES());
  const bool* leave = px::any_cast<bool>(&leaveOut);
  return { ReadSeries(file, GetInputStream() != nullptr, leave && *leave).GetPointer() };
}

const char* DICOMReaderService::LEAVE_OUT_UNREADABLE_FILES()
{
  return "Leave out unreadable files of the series";
}

Image::Pointer DICOMReaderService::ReadSeries(const std::string& path, bool singleFile, bool leaveOutUnreadable)
{
  LocaleSwitch cLocale("C");
  DICOMFileHeader given = RequireHeader(path);
  if (given.ioComponentType == static_cast<int>(itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE))
    vrexThrow() << "Cannot read the DICOM file \"" << path << "\": its pixel type is not supported.";
  // An enhanced multi-frame file is read by its functional groups, each
  // frame a slice; the groups of a file of one frame give its geometry.
  const bool enhanced = given.frames.size() > 1;
  const DICOMFileHeader enhancedFile = enhanced ? given : DICOMFileHeader();
  if (given.frames.size() == 1)
    given = FramesAsSlices(given).front();
  std::vector<DICOMFileHeader> headers;
  std::vector<DICOMFileHeader> damaged;
  if (!singleFile && given.numberOfFrames == 1 && !given.seriesInstanceUID.empty())
  {
    SeriesScan scan = ScanSeriesFiles(path, given.seriesInstanceUID);
    // A series is all its files: one that cannot be opened or read may be
    // one of its slices, and a volume without it would look whole.
    // A damaged copy of the opened image (its SOP instance) takes nothing
    // from the series.
    std::vector<DICOMFileHeader> damagedCopies;
    for (DICOMFileHeader& header : scan.unreadable)
      if (!header.sopInstanceUID.empty() && header.sopInstanceUID == given.sopInstanceUID)
        damagedCopies.push_back(std::move(header));
      else
        damaged.push_back(std::move(header));
    if (!damagedCopies.empty())
      vrex::platform::Diagnostics::Warning("Left out of the DICOM series of \"" + path +
                                           "\", damaged copies of it: " + FileList(damagedCopies, true) + ".");
    damaged.insert(damaged.end(), scan.unopenable.begin(), scan.unopenable.end());
    std::sort(damaged.begin(), damaged.end(),
              [](const DICOMFileHeader& a, const DICOMFileHeader& b) { return a.path < b.path; });
    if (!damaged.empty() && !leaveOutUnreadable)
      vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": " << Unreadable(damaged)
                  << ", so the series may lack " << (damaged.size() == 1 ? "it" : "them")
                  << " (the reader option \"" << LEAVE_OUT_UNREADABLE_FILES() << "\" reads the rest).";
    // Where the reader options allow it, they are left out: named in a
    // warning, and as the cause where the rest is no regular volume.
    if (!damaged.empty())
      vrex::platform::Diagnostics::Warning("Left out of the DICOM series of \"" + path + "\", unreadable: " +
                                           FileList(damaged, true) + ".");
    // Files of the series without pixels (no slices of it) are left out.
    if (!scan.withoutPixels.empty())
      vrex::platform::Diagnostics::Warning("Left out of the DICOM series of \"" + path +
                                           "\", without pixel data: " + FileList(scan.withoutPixels, false) + ".");
    headers.push_back(given);
    std::vector<DICOMFileHeader> otherGroups;
    for (DICOMFileHeader& header : scan.members)
    {
      if (header.frames.size() == 1)
        header = FramesAsSlices(header).front();
      // Copies of one image (the same SOP instance, say in other
      // encodings) count once, as the given file.
      if (!header.sopInstanceUID.empty() && header.sopInstanceUID == given.sopInstanceUID)
        continue;
      if (header.numberOfFrames != 1)
      {
        vrex::platform::Diagnostics::Warning("The DICOM series of \"" + path + "\" holds the multi-frame file \"" +
                                             header.path + "\"; only \"" + path + "\" is read.");
        headers.resize(1);
        otherGroups.clear();
        break;
      }
      // Files that cannot be slices of one image with the given file (other
      // size, orientation, spacing or pixel type) form other images.
      if (FitsFirst(header, given))
        headers.push_back(std::move(header));
      else
        otherGroups.push_back(std::move(header));
    }
    if (!otherGroups.empty())
      vrex::platform::Diagnostics::Warning(
        "The DICOM series of \"" + path + "\" holds files of another size, orientation, pixel spacing or pixel " +
        "type, read as images of their own when opened: " + FileList(otherGroups, false) + ".");
    std::sort(headers.begin(), headers.end(),
              [](const DICOMFileHeader& a, const DICOMFileHeader& b) { return a.path < b.path; });
  }
  else if (enhanced)
    headers = FramesAsSlices(given);
  else
    headers.push_back(std::move(given));

  std::vector<Step> steps;
  int toldBy = NoTimePointSource;
  try
  {
    steps = SortIntoSteps(headers, path, toldBy);
  }
  catch (const vrex::Exception& e)
  {
    if (damaged.empty())
      throw;
  {
    // The slices left out are the cause of what is wrong with the rest.
    const std::string prefix = "Cannot read the DICOM series of \"" + path + "\": ";
    std::string consequence = e.GetDescription();
    if (consequence.compare(0, prefix.size(), prefix) == 0)
      consequence.erase(0, prefix.size());
    vrexThrow() << prefix << Unreadable(damaged) << ". Without " << (damaged.size() == 1 ? "it" : "them") << ", "
                << consequence;
  }
  }
  const std::size_t timeSteps = steps.size();
  const std::size_t slices = steps.front().size();
  const DICOMFileHeader& first = steps.front().front();
  const std::size_t frames = first.imageDimension > 2 ? first.dimensions[2] : 1;

  // The geometry of ITK's ImageSeriesReader over these files: the first
  // slice's origin, pixel spacing and (orthogonal) direction, the slice
  // spacing from the first to the last slice.
  std::size_t size[4] = { first.dimensions[0], first.dimensions[1], slices * frames, timeSteps };
  double origin[4] = { 0, 0, 0, 0 };
  double spacing[4] = { 1, 1, 1, 1 };
  double direction[16] = {};
  const unsigned int dimension = timeSteps > 1 ? 4 : 3;
  for (unsigned int c = 0; c < 3; ++c)
  {
    origin[c] = first.imageOrigin[c];
    spacing[c] = first.imageSpacing[c];
    for (unsigned int r = 0; r < 3; ++r)
      direction[r * dimension + c] = first.imageDirection[3 * c + r];
  }
  // A slice's third axis: the normal its header gives (a frame of an
  // enhanced file, whatever its orientation), else z, as ITK extends the
  // direction of a 2D image.
  const double* normal = first.imageDirection + 6;
  if (first.imageDimension < 3 && normal[0] == 0 && normal[1] == 0 && normal[2] == 0)
    direction[2 * dimension + 2] = 1.0;
  if (dimension == 4)
    direction[15] = 1.0;
  if (slices > 1)
  {
    const DICOMFileHeader& last = steps.front().back();
    double norm = 0;
    for (unsigned int r = 0; r < 3; ++r)
      norm += std::pow(last.imageOrigin[r] - first.imageOrigin[r], 2);
    norm = std::sqrt(norm);
    spacing[2] = norm == 0 ? 1.0 : norm / static_cast<double>(slices - 1);
  }

  // Slices whose rescales differ in kind arrive in one floating-point type.
  std::vector<DICOMFileHeader> all;
  for (const Step& step : steps)
    all.insert(all.end(), step.begin(), step.end());
  const int rescaledType = RescaledComponentType(all);
  // Values the reader maps from the stored ones itself: through a Modality
  // LUT Sequence, or by the rescale of each frame of an enhanced file whose
  // frames' rescales differ (as float, as slices whose rescales differ).
  const std::size_t withLUT =
    std::count_if(all.begin(), all.end(), [](const DICOMFileHeader& h) { return h.hasModalityLUT; });
  if (withLUT != 0 && withLUT != all.size())
    vrexThrow() << "Cannot read the DICOM series of \"" << path
                << "\": some of its files have a Modality LUT Sequence (0028,3000) and some do not.";
  const bool lut = withLUT != 0;
  const bool framesRescaled =
    enhanced && std::any_of(all.begin(), all.end(), [&first](const DICOMFileHeader& h) {
      return h.hasRescale != first.hasRescale || h.rescaleSlope != first.rescaleSlope ||
             h.rescaleIntercept != first.rescaleIntercept;
    });
  const auto storedType = static_cast<itk::IOComponentEnum>(
    framesRescaled ? detail::DICOMStoredComponentType(enhancedFile) : first.ioComponentType);
  if ((lut || framesRescaled) && (first.components != 1 || ComponentBytes(storedType) == 0 ||
                                  first.ioPixelType != static_cast<int>(itk::IOPixelEnum::SCALAR)))
    vrexThrow() << "Cannot read the DICOM file \"" << first.path << "\": its "
                << (lut ? "Modality LUT Sequence (0028,3000)" : "frames' rescales")
                << " stand on pixels that are not one sample of 8, 16 or 32 bits.";
  using C = itk::IOComponentEnum;
  const C mappedType = lut              ? (first.lutBits <= 8 ? C::UCHAR : C::USHORT)
                       : framesRescaled ? (ComponentBytes(storedType) > 2 ? C::DOUBLE : C::FLOAT)
                                        : C::UNKNOWNCOMPONENTTYPE;
  const auto componentType = mappedType != C::UNKNOWNCOMPONENTTYPE
                               ? mappedType
                               : static_cast<C>(rescaledType != 0 ? rescaledType : first.ioComponentType);
  const std::size_t componentBytes = ComponentBytes(componentType);
  const std::size_t sliceBytes = rescaledType != 0 || mappedType != C::UNKNOWNCOMPONENTTYPE
                                   ? first.dimensions[0] * first.dimensions[1] * frames * componentBytes
                                   : first.imageBytes;
  // RT doses are stored as integers and a scaling to Gy.
  const bool dose = !lut && first.hasDoseGridScaling && first.components == 1 && componentBytes > 0 &&
                    componentType != itk::IOComponentEnum::ULONG && componentType != itk::IOComponentEnum::LONG &&
                    componentType != itk::IOComponentEnum::ULONGLONG && componentType != itk::IOComponentEnum::LONGLONG;
  const PixelType pixelType = dose ? MakePixelTypeOfPixel<double>()
                                   : PixelType(static_cast<itk::IOPixelEnum>(first.ioPixelType), componentType,
                                               first.components);
  // Doses, mapped values and the frames of an enhanced file (which arrive
  // in the file's order) are read into stored first: one step's slices, or
  // the whole file, of storedSliceBytes each.
  const bool viaStored = dose || lut || enhanced;
  const std::size_t storedSliceBytes =
    framesRescaled ? first.dimensions[0] * first.dimensions[1] * ComponentBytes(storedType)
                   : (lut ? first.imageBytes : sliceBytes);
  const double storedBytes = !viaStored ? 0.0
                             : enhanced ? static_cast<double>(storedSliceBytes) * static_cast<double>(all.size())
                                        : static_cast<double>(storedSliceBytes) * static_cast<double>(slices);
  // The image is allocated before its pixels are decoded (each file's
  // header scan has bounded its pixels by what the file can deliver): no
  // more than this program can hold, beside what is read into stored and
  // the shared block it arrives in.
  const double outSliceBytes =
    dose ? static_cast<double>(sliceBytes) * 8.0 / static_cast<double>(componentBytes) : static_cast<double>(sliceBytes);
  const double imageBytes =
    outSliceBytes * static_cast<double>(slices) * static_cast<double>(timeSteps) + 2 * storedBytes;
  if (sliceBytes == 0)
    vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": it holds no pixels.";
  CheckPixelsFitMemory(imageBytes, path);
  const auto noMemory = [&path, imageBytes]() {
    vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": its " << ByteCount(imageBytes)
                << " bytes of pixels need more memory than this program may use " << MemoryFiguresText() << ".";
  };
  std::uint64_t blockBytes = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(sliceBytes), static_cast<std::uint64_t>(slices) * timeSteps,
                             &blockBytes))
    noMemory();
  Image::Pointer image = Image::New();
  image->InitializeByItkMetaData(pixelType, dimension, size, origin, spacing, direction);
  if (!viaStored)
  {
    // The slices of every step, in order, in one block that becomes the
    // image's pixels.
    std::vector<const DICOMFileHeader*> order;
    for (const Step& step : steps)
      for (const DICOMFileHeader& slice : step)
        order.push_back(&slice);
    // The block is the whole image: a header whose pixel data size is not
    // its sizes' is refused before anything is read.
    std::uint64_t imageBlockBytes = pixelType.GetSize();
    for (unsigned int i = 0; i < dimension; ++i)
      imageBlockBytes *= size[i];
    if (imageBlockBytes != blockBytes)
      vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": its pixel data size does not fit its header.";
    const std::shared_ptr<detail::SharedMemory> block = ReadSlicePixels(order, sliceBytes, blockBytes, rescaledType);
    for (std::size_t k = 0; k < order.size(); ++k)
      if (order[k]->planarFrames)
        InterleaveFrames(block->Data() + k * sliceBytes, frames, first.dimensions[0] * first.dimensions[1],
                         first.components, componentBytes);
    image->SetChannelItem(ImageDataItem::ImportShared(block->Data(), pixelType,
                                                      static_cast<std::size_t>(blockBytes) / pixelType.GetSize(), block),
                          0);
  }
  std::vector<char> stored;
  const std::size_t wanted = dose ? sliceBytes / componentBytes * 8 * slices : sliceBytes * slices;
  const auto volumeOf = [&](std::size_t t) {
    ImageDataItem::Pointer volume;
    try
    {
      volume = image->GetVolumeData(static_cast<int>(t));
      if (viaStored && stored.empty())
        stored.resize(static_cast<std::size_t>(storedBytes));
    }
    catch (const std::bad_alloc&)
    {
      noMemory();
    }
    if (volume->GetSize() != wanted)
      vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": its pixel data size does not fit its header.";
    return volume;
  };
  if (enhanced)
  {
    // The file's frames at once, as stored where their rescales differ.
    DICOMFileHeader source = enhancedFile;
    source.storedValues = framesRescaled;
    ReadStepPixels({ source }, static_cast<std::size_t>(storedBytes), 0, [&]() {
      volumeOf(0);
      return stored.data();
    });
    if (enhancedFile.planarFrames)
      InterleaveFrames(stored.data(), all.size(), first.dimensions[0] * first.dimensions[1], first.components,
                       componentBytes);
  }
  for (std::size_t t = 0; viaStored && t < timeSteps; ++t)
  {
    ImageDataItem::Pointer volume;
    if (!enhanced)
      ReadStepPixels(steps[t], storedSliceBytes, rescaledType, [&]() -> char* {
        volume = volumeOf(t);
        return stored.data();
      });
    if (!volume)
      volume = volumeOf(t);
    auto* out = static_cast<char*>(volume->GetData());
    for (std::size_t k = 0; k < slices; ++k)
    {
      const DICOMFileHeader& slice = steps[t][k];
      const char* in = stored.data() + (enhanced ? slice.frame - 1 : k) * storedSliceBytes;
      const std::size_t count =
        dose ? sliceBytes / componentBytes : storedSliceBytes / std::max<std::size_t>(1, ComponentBytes(storedType));
      if (dose)
        MapStoredValues(componentType, in, count, ValueMap{ slice.doseGridScaling, 0 }, C::DOUBLE,
                        out + k * count * sizeof(double));
      else if (lut || framesRescaled)
        MapStoredValues(storedType, in, count, ValueMap::Of(slice), componentType, out + k * sliceBytes);
      else
        std::memcpy(out + k * sliceBytes, in, sliceBytes);
    }
  }

  if (timeSteps > 1)
    image->SetTimeGeometry(StepTimeGeometry(steps, image->GetGeometry(0), path, toldBy));
  StoreTags(steps, image);
  return image;
}
} // namespace vrex
