#ifndef VREX_READER_MEMORY_H
#define VREX_READER_MEMORY_H

// Whether pixels lie where a reader process decoded them: in shared memory
// of a reader (its memfd "vrex-reader-data") mapped into this process.
// Header only.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace vrex::testing
{
inline bool InReaderMemory(const void* address)
{
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  while (std::getline(maps, line))
  {
    if (line.find("memfd:vrex-reader-data") == std::string::npos)
      continue;
    std::uintptr_t first = 0;
    std::uintptr_t last = 0;
    char dash = 0;
    std::istringstream range(line);
    range >> std::hex >> first >> dash >> last;
    if (value >= first && value < last)
      return true;
  }
  return false;
}
} // namespace vrex::testing

#endif
