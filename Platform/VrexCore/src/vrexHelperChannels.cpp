#include "vrexHelperChannels.h"

#include "vrexPlatformDiagnostics.h"
#include "vrexReadableText.h"
#include "vrexReaderProcessPool.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include <unistd.h>

extern char** environ;

namespace vrex
{
namespace detail
{
namespace
{
// The variables a helper keeps, by name or by a prefix ending in '_'.
const char* const HelperVariables[] = {
  // The locale and time zone of the C library.
  "LANG", "LANGUAGE", "LC_", "LOCPATH", "TZ", "TZDIR",
  // The dynamic loader, and the run time of a sanitizer build.
  "LD_LIBRARY_PATH", "LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "MSAN_OPTIONS",
  // ITK's threads and GDCM's dictionaries.
  "ITK_GLOBAL_DEFAULT_", "ITK_NUMBER_OF_THREADS", "ITK_USE_THREADPOOL", "GDCM_RESOURCES_PATH",
  // The readers' own settings (the stand-ins of their tests among them).
  "VREX_READER_", "VREX_DICOM_"
};

bool Kept(const char* variable)
{
  const char* equals = std::strchr(variable, '=');
  if (!equals)
    return false;
  const std::string name(variable, static_cast<std::size_t>(equals - variable));
  for (const std::string kept : HelperVariables)
    if (kept.back() == '_' ? name.compare(0, kept.size(), kept) == 0 : name == kept)
      return true;
  return false;
}

// One helper's pipe as the pool's thread reads it.
struct Watched
{
  std::string program;
  std::string pending; // the start of a line yet to end
  std::size_t bytes = 0;
};

void Log(const std::string& program, std::string text)
{
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  if (text.empty())
    return;
  if (text.compare(0, std::strlen(HelperSandboxNote), HelperSandboxNote) == 0)
  {
    // Never destroyed: the pool's thread may log while static objects are
    // destroyed at exit.
    static std::mutex* mutex = new std::mutex;
    static std::set<std::string>* said = new std::set<std::string>;
    const std::lock_guard<std::mutex> lock(*mutex);
    if (!said->insert(text).second)
      return;
  }
  platform::Diagnostics::Warning(ReadableText(program + ": " + text));
}

// What came on a helper's pipe: its complete lines are logged, the rest
// waits for its line's end (or is logged when it grows beyond a readable
// text).
void Take(Watched& watched, const char* data, std::size_t bytes)
{
  const std::size_t before = watched.bytes;
  watched.bytes += bytes;
  if (before > MostHelperErrorBytes)
    return;
  if (watched.bytes > MostHelperErrorBytes)
  {
    watched.pending.append(data, MostHelperErrorBytes - before);
    Log(watched.program, watched.pending);
    watched.pending.clear();
    Log(watched.program,
        "(it wrote more than " + std::to_string(MostHelperErrorBytes / 1024) + " KB; the rest is left out)");
    return;
  }
  watched.pending.append(data, bytes);
  const std::size_t end = watched.pending.rfind('\n');
  if (end != std::string::npos)
  {
    Log(watched.program, watched.pending.substr(0, end + 1));
    watched.pending.erase(0, end + 1);
  }
  if (watched.pending.size() > MostReadableTextBytes)
  {
    Log(watched.program, watched.pending);
    watched.pending.clear();
  }
}
} // namespace

std::vector<std::string> HelperEnvironment()
{
  std::vector<std::string> variables;
  for (char** variable = environ; variable && *variable; ++variable)
    if (Kept(*variable))
      variables.emplace_back(*variable);
  return variables;
}

bool ForwardHelperErrors(int fd, const std::string& program)
{
  const auto watched = std::make_shared<Watched>();
  watched->program = std::filesystem::path(program).filename().string();
  return HelperPool::WatchInPoolThread(fd, [watched](int readable) {
    char chunk[16384];
    const ssize_t got = ::read(readable, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
      return true;
    if (got > 0)
    {
      Take(*watched, chunk, static_cast<std::size_t>(got));
      return true;
    }
    // The pipe's end: what waits for its line's end is logged.
    if (watched->bytes <= MostHelperErrorBytes)
      Log(watched->program, watched->pending);
    return false;
  });
}
} // namespace detail
} // namespace vrex
