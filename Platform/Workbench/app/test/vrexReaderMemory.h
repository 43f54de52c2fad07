#ifndef VREXREADERMEMORY_H
#define VREXREADERMEMORY_H

// The memory of images from the reader processes that this process maps:
// the pixels of every image a reader process gave it (its memory files, see
// vrexReaderProcess.h), until the image is freed.
// Header only; no library.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vrex::hosttest
{
// The bytes of this process's mappings of reader memory files.
inline std::uint64_t MappedReaderMemory()
{
  std::ifstream maps("/proc/self/maps");
  std::uint64_t bytes = 0;
  std::string line;
  while (std::getline(maps, line))
  {
    if (line.find("/memfd:vrex-reader-data") == std::string::npos)
      continue;
    // "start-end perms ...", in hexadecimal.
    char* end = nullptr;
    const std::uint64_t from = std::strtoull(line.c_str(), &end, 16);
    const std::uint64_t to = std::strtoull(end + 1, nullptr, 16);
    bytes += to - from;
  }
  return bytes;
}
} // namespace vrex::hosttest

#endif
