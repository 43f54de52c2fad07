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
MemoryFigures CurrentMemoryFigures()
{
  MemoryFigures figures;
  figures.processLimit = detail::ProcessMemoryLimitBytes();
  figures.physical = detail::PhysicalMemoryBytes();
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages[2] = { 0, 0 };
  if (statm >> pages[0] >> pages[1])
  {
    const long page = sysconf(_SC_PAGESIZE);
    const std::uint64_t pageBytes = static_cast<std::uint64_t>(page > 0 ? page : 4096);
    figures.addressSpace = pages[0] * pageBytes;
    figures.resident = pages[1] * pageBytes;
  }
  return figures;
}

void CheckMemoryFor(double bytes, const std::string& what)
{
  const MemoryFigures figures = CurrentMemoryFigures();
  // An address-space or data limit counts every mapping of the process,
  // physical memory only the pages it holds.
  const bool processBinds =
    figures.processLimit != 0 && (figures.physical == 0 || figures.processLimit < figures.physical);
  const std::uint64_t limit = processBinds ? figures.processLimit : figures.physical;
  const std::uint64_t used = limit != 0 ? (processBinds ? figures.addressSpace : figures.resident) : 0;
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
