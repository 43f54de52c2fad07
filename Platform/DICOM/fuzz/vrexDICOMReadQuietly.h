#ifndef VREXDICOMREADQUIETLY_H
#define VREXDICOMREADQUIETLY_H

// The DICOM fuzz programs' read of a series: a refusal (a vrex::Exception)
// is what a damaged input may get; anything else ends the fuzz program.

#include "vrexDICOMReaderService.h"

#include <vrexException.h>

#include <string>

namespace vrex
{
namespace fuzz
{
inline void ReadSeriesQuietly(const std::string& path, bool leaveOutUnreadable = false)
{
  try
  {
    vrex::DICOMReaderService::ReadSeries(path, false, leaveOutUnreadable);
  }
  catch (const vrex::Exception&)
  {
  }
}
} // namespace fuzz
} // namespace vrex

#endif
