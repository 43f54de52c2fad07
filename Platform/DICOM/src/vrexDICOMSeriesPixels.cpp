#include "vrexDICOMSeriesPixels.h"

#include "vrexDICOMHelperWork.h"
#include "vrexDICOMSeriesFiles.h"

#include <vrexException.h>
#include <vrexMemoryLimit.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

namespace vrex
{
namespace dicom
{
using detail::DICOMFileHeader;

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
} // namespace dicom
} // namespace vrex
