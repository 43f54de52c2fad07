#ifndef VREXDICOMSERIESPIXELS_H
#define VREXDICOMSERIESPIXELS_H

#include "vrexDICOMFileHeader.h"
#include "vrexDICOMSeriesSteps.h"

#include <vrexReaderProcess.h>

#include <itkImageIOBase.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vrex
{
namespace dicom
{
// The pixels of a series' slices, read in the DICOM helper, and the values
// the reader maps from stored ones itself. Plain functions.

// A number of bytes in whole digits.
std::string ByteCount(double bytes);

// Refuses pixels of bytes bytes that this program cannot hold.
void CheckPixelsFitMemory(double bytes, const std::string& path);

// The pixels of the slices in one block of the helper's shared memory (see
// the definition).
std::shared_ptr<detail::SharedMemory> ReadSlicePixels(const std::vector<const detail::DICOMFileHeader*>& slices,
                                                      std::size_t sliceBytes, std::uint64_t blockBytes,
                                                      int component);

// The pixels of the files of one time step into the memory volume() gives
// (see the definition).
void ReadStepPixels(const Step& step, std::size_t sliceBytes, int component, const std::function<char*()>& volume);

// How the reader maps a slice's stored values itself: through a Modality
// LUT Sequence's entries (values below the first mapped one take the first
// entry, those beyond the last entry that one, as the DICOM standard has
// it), or by a slope and intercept (a rescale; an RT dose's scaling to Gy).
struct ValueMap
{
  double slope = 1;
  double intercept = 0;
  const detail::DICOMFileHeader* lut = nullptr;

  // The map of slice's Modality LUT or rescale.
  static ValueMap Of(const detail::DICOMFileHeader& slice)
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

// count stored values (of the component type from) mapped into values of
// the component type to.
void MapStoredValues(itk::IOComponentEnum from, const char* stored, std::size_t count, const ValueMap& map,
                     itk::IOComponentEnum to, char* out);

// The frames of colour JPEG-LS delivered in planes, interleaved again.
void InterleaveFrames(char* data, std::size_t frames, std::size_t pixels, std::size_t samples, std::size_t bytes);

std::size_t ComponentBytes(itk::IOComponentEnum type);
} // namespace dicom
} // namespace vrex

#endif
