// The helper program of the isolation tests: each request says what to do
// ("abort", "phase abort", "segfault", "shared <n>", "throw", "sleep", "allocate", "descriptors", "record <i>",
// "bytes <n>", "pid", "limit", "wait <gate file>"); anything else is echoed.
#include "vrexReaderProcess.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
std::string Answer(const std::string& request);

// "shared <n>": n bytes of shared memory beside the text "filled <n>".
vrex::detail::IsolatedAnswer Work(const std::string& request)
{
  if (request.rfind("shared ", 0) == 0)
  {
    const std::size_t n = std::stoul(request.substr(7));
    auto memory = vrex::detail::SharedMemory::Create(n);
    for (std::size_t i = 0; i < n; ++i)
      memory->Data()[i] = static_cast<char>(i * 13 + 1);
    return vrex::detail::IsolatedAnswer::WithMemory("filled " + std::to_string(n), memory);
  }
  return Answer(request);
}

std::string Answer(const std::string& request)
{
  if (request == "abort")
    std::abort();
  if (request == "phase abort")
  {
    vrex::detail::ReportIsolatedPhase("reading its header");
    std::abort();
  }
  if (request == "segfault")
    std::raise(SIGSEGV);
  if (request == "throw")
    throw std::runtime_error("refused");
  if (request == "sleep")
  {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return "late";
  }
  if (request == "allocate")
  {
    // Far beyond the budget.
    std::vector<char> big(std::size_t(4) << 30, 1);
    return std::to_string(big.back());
  }
  if (request == "descriptors")
  {
    std::string open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      open += entry.path().filename().string() + " ";
    return open;
  }
  if (request == "pid")
    return std::to_string(::getpid());
  if (request == "limit")
  {
    // "<soft address space limit> <address space held>"
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return std::to_string(limit.rlim_cur) + " " +
           std::to_string(pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
  }
  if (request.rfind("wait ", 0) == 0)
  {
    // Says it waits (<gate>.waiting), then waits up to 20 s for the gate.
    const std::string gate = request.substr(5);
    std::ofstream(gate + ".waiting") << "waiting";
    for (int i = 0; i < 2000 && !std::filesystem::exists(gate); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return "opened";
  }
  if (request.rfind("record ", 0) == 0)
  {
    const std::size_t i = std::stoul(request.substr(7));
    vrex::detail::RecordWriter writer;
    writer.Number(0.5 * static_cast<double>(i));
    writer.Integer(i);
    writer.Text(std::string(70000, 'x') + std::to_string(i));
    return writer.Bytes();
  }
  if (request.rfind("bytes ", 0) == 0)
  {
    const std::size_t n = std::stoul(request.substr(6));
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
      bytes[i] = static_cast<char>(i * 7 + n);
    return bytes;
  }
  return request;
}
} // namespace

int main()
{
  return vrex::detail::ServeIsolatedRequests(Work);
}
