#ifndef VREXSTALLEDREADER_H
#define VREXSTALLEDREADER_H

// The marker of a reader process that stalls in the stall shim
// (vrexWorkbenchStallShim.c): a reader, in its sandbox, makes no file, so
// its shim opens "stalled.<process id>" in the markers folder as the reader
// starts and writes the process id into it when the reader stalls.
// Header only; no library.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <sys/types.h>

namespace vrex::hosttest
{
// The reader that stalled; -1 when none has.
inline pid_t StalledReader(const std::filesystem::path& markers)
{
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(markers, error))
  {
    if (entry.path().filename().string().rfind("stalled.", 0) != 0)
      continue;
    std::ifstream marker(entry.path());
    pid_t pid = -1;
    if (marker >> pid && pid > 0)
      return pid;
  }
  return -1;
}

// Forgets the stalls so far.
inline void ClearStalledReaders(const std::filesystem::path& markers)
{
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(markers, error))
    if (entry.path().filename().string().rfind("stalled.", 0) == 0)
      std::ofstream(entry.path(), std::ios::trunc);
}
} // namespace vrex::hosttest

#endif
