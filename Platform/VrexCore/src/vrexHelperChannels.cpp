#include "vrexHelperChannels.h"

#include "vrexPlatformDiagnostics.h"
#include "vrexReadableText.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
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

// One helper's pipe as the forwarding thread reads it.
struct Watched
{
  std::string program;
  std::string pending; // the start of a line yet to end
  std::size_t bytes = 0;
};

struct Forwarding
{
  std::mutex mutex;
  std::map<int, Watched> fds;
  std::set<std::string> notesSaid;
  int wake[2] = { -1, -1 };
  bool threadRuns = false;
};

// Never destroyed: the thread may read while static objects are destroyed
// at exit.
Forwarding& State()
{
  static Forwarding* state = new Forwarding;
  return *state;
}

void Log(Forwarding& state, const std::string& program, std::string text)
{
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  if (text.empty())
    return;
  if (text.compare(0, std::strlen(HelperSandboxNote), HelperSandboxNote) == 0)
  {
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.notesSaid.insert(text).second)
      return;
  }
  platform::Diagnostics::Warning(ReadableText(program + ": " + text));
}

// What came on fd: its complete lines are logged, the rest waits for its
// line's end (or is logged when it grows beyond a readable text).
void Take(Forwarding& state, Watched& watched, const char* data, std::size_t bytes)
{
  const std::size_t before = watched.bytes;
  watched.bytes += bytes;
  if (before > MostHelperErrorBytes)
    return;
  if (watched.bytes > MostHelperErrorBytes)
  {
    bytes = MostHelperErrorBytes - before;
    watched.pending.append(data, bytes);
    Log(state, watched.program, watched.pending);
    watched.pending.clear();
    Log(state, watched.program,
        "(it wrote more than " + std::to_string(MostHelperErrorBytes / 1024) + " KB; the rest is left out)");
    return;
  }
  watched.pending.append(data, bytes);
  const std::size_t end = watched.pending.rfind('\n');
  if (end != std::string::npos)
  {
    Log(state, watched.program, watched.pending.substr(0, end + 1));
    watched.pending.erase(0, end + 1);
  }
  if (watched.pending.size() > MostReadableTextBytes)
  {
    Log(state, watched.program, watched.pending);
    watched.pending.clear();
  }
}

void Forward(Forwarding& state)
{
  for (;;)
  {
    std::vector<pollfd> polled{ { state.wake[0], POLLIN, 0 } };
    {
      const std::lock_guard<std::mutex> lock(state.mutex);
      for (const auto& entry : state.fds)
        polled.push_back({ entry.first, POLLIN, 0 });
    }
    if (::poll(polled.data(), polled.size(), -1) < 0)
    {
      if (errno == EINTR)
        continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (polled[0].revents != 0)
    {
      char drained[64];
      while (::read(state.wake[0], drained, sizeof drained) > 0)
      {
      }
    }
    for (std::size_t i = 1; i < polled.size(); ++i)
    {
      if (polled[i].revents == 0)
        continue;
      char chunk[16384];
      const ssize_t got = ::read(polled[i].fd, chunk, sizeof chunk);
      if (got < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      Watched watched;
      {
        const std::lock_guard<std::mutex> lock(state.mutex);
        watched = std::move(state.fds[polled[i].fd]);
      }
      if (got > 0)
        Take(state, watched, chunk, static_cast<std::size_t>(got));
      else if (!watched.pending.empty() && watched.bytes <= MostHelperErrorBytes)
        Log(state, watched.program, watched.pending);
      const std::lock_guard<std::mutex> lock(state.mutex);
      if (got > 0)
        state.fds[polled[i].fd] = std::move(watched);
      else
      {
        state.fds.erase(polled[i].fd);
        ::close(polled[i].fd);
      }
    }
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
  Forwarding& state = State();
  const std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.threadRuns)
  {
    try
    {
      if (state.wake[0] < 0 && ::pipe2(state.wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category());
      std::thread([&state]() { Forward(state); }).detach();
      state.threadRuns = true;
    }
    catch (const std::exception&)
    {
      ::close(fd);
      return false;
    }
  }
  Watched watched;
  watched.program = std::filesystem::path(program).filename().string();
  state.fds[fd] = std::move(watched);
  const char byte = 'w';
  [[maybe_unused]] const ssize_t woken = ::write(state.wake[1], &byte, 1);
  return true;
}
} // namespace detail
} // namespace vrex
