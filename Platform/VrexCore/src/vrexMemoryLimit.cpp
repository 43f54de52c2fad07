#include "vrexMemoryLimit.h"

#include "vrexException.h"
#include "vrexImageFileCheck.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <sstream>

#include <unistd.h>

namespace vrex
{
namespace
{
// Bytes of the address space (field 0) or resident (field 1) by /proc.
std::uint64_t ProcessBytes(int field)
{
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages[2] = { 0, 0 };
  statm >> pages[0] >> pages[1];
  const long page = sysconf(_SC_PAGESIZE);
  return statm ? pages[field] * static_cast<std::uint64_t>(page > 0 ? page : 4096) : 0;
}
} // namespace

void CheckMemoryFor(double bytes, const std::string& what)
{
  const std::uint64_t physical = detail::PhysicalMemoryBytes();
  const std::uint64_t process = detail::ProcessMemoryLimitBytes();
  // An address-space or data limit counts every mapping of the process,
  // physical memory only the pages it holds.
  const bool processBinds = process != 0 && (physical == 0 || process < physical);
  const std::uint64_t limit = processBinds ? process : physical;
  const std::uint64_t used = limit != 0 ? ProcessBytes(processBinds ? 0 : 1) : 0;
  const std::uint64_t available = used < limit ? limit - used : 0;
  if (!std::isfinite(bytes) || bytes < 0.0 || (limit != 0 && bytes > static_cast<double>(available)))
  {
    std::ostringstream size;
    size << std::fixed << std::setprecision(0) << bytes;
    vrexThrow() << what << " would need " << size.str() << " bytes, more than the " << available
                << " bytes of memory this program may still use.";
  }
}
} // namespace vrex
