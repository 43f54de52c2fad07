// The helper program of the isolation tests: each request says what to do
// ("abort", "throw", "sleep", "allocate", "descriptors", "record <i>",
// "bytes <n>"); anything else is echoed.
#include "vrexDICOMIsolation.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::string Answer(const std::string& request)
{
  if (request == "abort")
    std::abort();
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
  return vrex::detail::ServeIsolatedRequests(Answer);
}
