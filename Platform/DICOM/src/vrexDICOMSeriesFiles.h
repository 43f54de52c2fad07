#ifndef VREXDICOMSERIESFILES_H
#define VREXDICOMSERIESFILES_H

#include "vrexDICOMFileHeader.h"

#include <vrexReaderProcess.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vrex
{
namespace dicom
{
// The look at a DICOM file and at the files of its folder: every header is
// read in the DICOM helper (vrexReaderProcess.h), every answer checked as it
// arrives. Plain functions, on the calling thread's read.

// The helper program beside this library.
const std::string& HelperProgram();

// The check of a header answer as it arrives (see detail::RunIsolated):
// a record that cannot be decoded, unusable tables and (where
// withImageInformation) image information no image has refuse it, and its
// helper is ended. An empty answer (a file of another series) passes.
detail::IsolatedAnswerCheck HeaderCheck(bool withImageInformation);

// The header an isolated scan of path delivered (checked by HeaderCheck);
// false, with the problem set, when the file could not be read.
bool DecodeScan(const detail::IsolatedResult& result, const std::string& path, detail::DICOMFileHeader& header);

// The address space a helper may take beyond what it holds (MemoryLeftBytes).
std::uint64_t HelperMemoryBudget();

// The size of the largest of the files, or of all of them (0 for a file
// whose size cannot be told).
std::uintmax_t FileBytes(const std::vector<std::string>& paths, bool all = false);

// The memory and time limits of reading the headers of the files.
detail::IsolationLimits ScanLimits(const std::vector<std::string>& paths);

// The header of the DICOM file at path, with its pixel data described;
// throws naming the file and the cause.
detail::DICOMFileHeader RequireHeader(const std::string& path);

// What the other DICOM files of a directory hold for a series.
struct SeriesScan
{
  std::vector<detail::DICOMFileHeader> members; // of the series, read
  // Damaged, with the problem: whether they belong to the series is
  // unknown where even their SeriesInstanceUID cannot be read.
  std::vector<detail::DICOMFileHeader> unreadable;
  std::vector<detail::DICOMFileHeader> withoutPixels; // of the series, without pixel data
  // Files that cannot be opened at all (no permission, a link to nothing):
  // whether they belong to the series is unknown.
  std::vector<detail::DICOMFileHeader> unopenable;
};

// The other files of the series of file in its directory (see the
// definition).
SeriesScan ScanSeriesFiles(const std::string& file, const std::string& seriesInstanceUID);
} // namespace dicom
} // namespace vrex

#endif
