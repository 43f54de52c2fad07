// Preloaded into the image reader's helper by the image reader-process
// tests: while VREX_READER_STAND_IN names a case, the helper answers every
// image request with an answer that no sound reader sends (a layout whose
// sizes wrap, pixels beyond the shared memory, an unknown component type, a
// spacing or axes no grid has)
// or with an error whose text is one run of 64 KB or 64 MB (the most a
// message may carry), or a sound image of 8 x 8 x 2 bytes with a warning of
// almost 64 MB or with 100,000 warnings of 330 bytes (each with an escape
// sequence, a carriage return, a backspace and a NUL); otherwise it is the
// product's own helper.
#include "vrexImageReaderProcess.h"
#include "vrexReaderProcess.h"

#include <itkImageIOBase.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace
{
using vrex::detail::RecordWriter;

vrex::detail::IsolatedAnswer StandIn(const std::string& standIn)
{
  if (standIn == "an error of 64 KB" || standIn == "an error of 64 MB")
    throw std::runtime_error(std::string(std::size_t(64) << (standIn == "an error of 64 KB" ? 10 : 20), 'x'));
  std::uint64_t component = static_cast<std::uint64_t>(itk::IOComponentEnum::UCHAR);
  std::vector<std::uint64_t> sizes;
  double spacingValue = 1.0;
  bool parallelAxes = false;
  std::vector<std::string> warnings;
  const std::string controls = std::string("\x1b[2J\r\b") + '\0' + "after the NUL ";
  if (standIn == "a warning of 64 MB")
    warnings.push_back(controls + std::string((std::size_t(64) << 20) - 4096 - controls.size(), 'w'));
  if (standIn == "100000 warnings")
    warnings.assign(100000, controls + std::string(330 - controls.size(), 'w'));
  if (!warnings.empty())
    sizes = { 8, 8, 2 };
  else if (standIn == "wrapping sizes")
    sizes = { 65536, 65536, 65536, 65536 };
  else if (standIn == "pixels beyond the memory")
    sizes = { 100, 100, 100 };
  else if (standIn == "a spacing of 1e200" || standIn == "parallel axes")
  {
    sizes = { 4, 4 };
    spacingValue = standIn == "parallel axes" ? 1.0 : 1e200;
    parallelAxes = standIn == "parallel axes";
  }
  else
  {
    component = 99;
    sizes = { 4, 4 };
  }
  RecordWriter answer;
  answer.Integer(static_cast<std::uint64_t>(itk::IOPixelEnum::SCALAR));
  answer.Integer(component);
  answer.Integer(1);
  answer.Integer(sizes.size());
  for (const std::uint64_t size : sizes)
    answer.Integer(size);
  const std::size_t n = sizes.size();
  for (std::size_t i = 0; i < 2 * n + n * n; ++i)
  {
    const bool spacing = i >= n && i < 2 * n;
    // Row by row: both axes along x where they are parallel.
    const bool diagonal = i >= 2 * n && (parallelAxes ? (i - 2 * n) < n : (i - 2 * n) % (n + 1) == 0);
    answer.Number(spacing ? spacingValue : diagonal ? 1.0 : 0.0);
  }
  answer.Integer(0); // metadata
  answer.Integer(warnings.size());
  for (const std::string& warning : warnings)
  {
    answer.Integer(1); // platform::Diagnostics::Level::Warning
    answer.Text(warning);
  }
  return vrex::detail::IsolatedAnswer::WithMemory(answer.Bytes(), vrex::detail::SharedMemory::Create(4096));
}
} // namespace

namespace vrex
{
namespace detail
{
// The helper's main calls this one in place of the library's.
int ServeImageReaderRequests()
{
  const char* standIn = std::getenv("VREX_READER_STAND_IN");
  if (!standIn)
  {
    using Serve = int (*)();
    const auto own = reinterpret_cast<Serve>(::dlsym(RTLD_NEXT, "_ZN4vrex6detail24ServeImageReaderRequestsEv"));
    return own ? own() : 3;
  }
  const std::string which = standIn;
  return ServeIsolatedRequests([&which](const std::string&) { return StandIn(which); });
}
} // namespace detail
} // namespace vrex
