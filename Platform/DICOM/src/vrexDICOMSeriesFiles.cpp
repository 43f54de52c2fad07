#include "vrexDICOMSeriesFiles.h"

#include "vrexDICOMHelperWork.h"

#include <vrexException.h>
#include <vrexMemoryLimit.h>
#include <vrexReadCancellation.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <filesystem>
#include <future>
#include <memory>

#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace vrex
{
namespace dicom
{
using detail::DICOMFileHeader;

namespace
{
namespace fs = std::filesystem;
} // namespace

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
std::uintmax_t FileBytes(const std::vector<std::string>& paths, bool all)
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


// What the look at one entry of a series' folder found.
enum class EntryKind
{
  Other,      // no DICOM file (a folder, a special file, no marker)
  Candidate,  // a DICOM file by its marker
  Unopenable, // a file that cannot be opened (problem says why)
};

// The look at the entry of a series' folder: its kind, and for a file (a
// link to nothing too) whether it opens and holds the DICOM marker, read
// from the one opening. The given file itself is none.
EntryKind LookAtEntry(const fs::path& entry, const std::string& given, std::string& problem)
{
  // Folders and special files hold no slices; every other entry is a
  // file that may, a link to nothing too.
  std::error_code typeError;
  const fs::file_status status = fs::status(entry, typeError);
  switch (status.type())
  {
    case fs::file_type::directory:
    case fs::file_type::block:
    case fs::file_type::character:
    case fs::file_type::fifo:
    case fs::file_type::socket: return EntryKind::Other;
    default: break;
  }
  const std::string path = entry.string();
  if (status.type() == fs::file_type::regular && SameFile(path, given))
    return EntryKind::Other;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
  {
    std::string text = std::strerror(errno);
    if (!text.empty())
      text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    problem = "it cannot be opened (" + text + ")";
    return EntryKind::Unopenable;
  }
  // The marker: "DICM" after a preamble of 128 bytes.
  char head[132] = {};
  std::size_t got = 0;
  if (status.type() == fs::file_type::regular)
    while (got < sizeof head)
    {
      const ssize_t n = ::read(fd, head + got, sizeof head - got);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      got += static_cast<std::size_t>(n);
    }
  ::close(fd);
  return got == sizeof head && std::memcmp(head + 128, "DICM", 4) == 0 ? EntryKind::Candidate : EntryKind::Other;
}

// The entries of the folder of file, by name.
std::vector<fs::path> FolderEntries(const std::string& file)
{
  fs::path directory = fs::path(file).parent_path();
  if (directory.empty())
    directory = ".";
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
  {
    // A look whose answer nobody waits for any more stops.
    if (ReadCancellation::CurrentIsCancelled())
      break;
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The DICOM files (by the marker) of the folder of file beside it, and the
// files there that cannot be opened (in scan.unopenable). Each entry is
// opened once. The look is this program's own: the listing and then each
// entry must answer within the base time limit of a read (see LookWithin),
// so that a folder of many files on a share that answers slowly but
// steadily is looked at whole, and one that stops answering is refused at
// that limit after its last answer.
std::vector<std::string> SeriesCandidates(const std::string& file, SeriesScan& scan)
{
  const double seconds = detail::ReadTimeLimitForBytes(0);
  const auto refuse = [&file, seconds]() {
    vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": its folder did not answer within "
                << static_cast<int>(seconds) << " s when its files were looked at (a mount that does not answer?).";
  };
  auto entries = std::make_shared<std::vector<fs::path>>();
  if (!detail::LookWithin([entries, file]() { *entries = FolderEntries(file); }, seconds))
    refuse();
  std::vector<std::string> candidates;
  for (const fs::path& entry : *entries)
  {
    // A read cancelled between two answers stops here.
    ReadCancellation::ThrowIfCancelled();
    auto look = std::make_shared<std::pair<EntryKind, std::string>>(EntryKind::Other, std::string());
    if (!detail::LookWithin([look, entry, file]() { look->first = LookAtEntry(entry, file, look->second); }, seconds))
      refuse();
    if (look->first == EntryKind::Candidate)
      candidates.push_back(entry.string());
    else if (look->first == EntryKind::Unopenable)
    {
      DICOMFileHeader header;
      header.path = entry.string();
      header.problem = look->second;
      scan.unopenable.push_back(std::move(header));
    }
  }
  return candidates;
}

// The other files of the series of file in its directory: the DICOM files
// there (by the marker) with its SeriesInstanceUID, by file name. Of the
// other files only that UID is read. Every file is read in isolation, so a
// damaged one costs itself alone.
SeriesScan ScanSeriesFiles(const std::string& file, const std::string& seriesInstanceUID)
{
  SeriesScan scan;
  std::vector<std::string> candidates = SeriesCandidates(file, scan);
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
} // namespace dicom
} // namespace vrex
