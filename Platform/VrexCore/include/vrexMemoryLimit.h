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
  // The memory the process holds resident.
  std::uint64_t resident = 0;
};

VREXCORE_EXPORT MemoryFigures CurrentMemoryFigures();

// Throws vrex::Exception "<what> would need <bytes> bytes, more than the
// <available> bytes of memory this program may still use." before an
// allocation that cannot succeed: what is left is what the address-space or
// data limit of the process leaves beside its present address space where
// such a limit binds, otherwise what the machine's physical memory leaves
// beside the process's resident memory (nothing is refused when neither is
// known). Sizes that are not finite or negative are refused too; what names
// the data and whose it is.
VREXCORE_EXPORT void CheckMemoryFor(double bytes, const std::string& what);
} // namespace vrex

#endif
