#ifndef VREXMEMORYLIMIT_H
#define VREXMEMORYLIMIT_H

#include "vrexCoreExports.h"

#include <cstdint>
#include <string>

namespace vrex
{
// What the memory checks go by, as it stands at the call.
struct MemoryFigures
{
  // The address-space or data limit of the process (the lower); 0: none.
  std::uint64_t processLimit = 0;
  // The address space the process holds.
  std::uint64_t addressSpace = 0;
  // The machine's physical memory; 0 when it cannot be told.
  std::uint64_t physical = 0;
  // The physical memory the machine can still give (free memory and caches
  // it can drop); 0 when it cannot be told.
  std::uint64_t physicalAvailable = 0;
  // The memory the process holds resident.
  std::uint64_t resident = 0;
};

VREXCORE_EXPORT MemoryFigures CurrentMemoryFigures();

// The memory this program may still take, the one rule of every check
// before an allocation from sizes that outside input claims (image files,
// DICOM pixels and the DICOM helper's limit, label images, field grids; the
// framework core's crg::core::getMemoryLeftBytes is the same function): what
// the address-space or data limit of the process leaves beside the address
// space it holds, and at most the physical memory the machine has available.
// UINT64_MAX when neither can be told.
VREXCORE_EXPORT std::uint64_t MemoryLeftBytes();

// The figures in words, for a message: "(its address-space limit of L bytes,
// of which it holds A; P bytes of physical memory available)".
VREXCORE_EXPORT std::string MemoryFiguresText();

// Throws vrex::Exception "<what> would need <bytes> bytes, more than the
// <left> bytes of memory this program may still take (<figures>)." before an
// allocation that MemoryLeftBytes() does not leave room for. Sizes that are
// not finite or negative are refused too; what names the data and whose it
// is.
VREXCORE_EXPORT void CheckMemoryFor(double bytes, const std::string& what);
} // namespace vrex

#endif
