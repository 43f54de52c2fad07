// Fuzz entry point: the bytes as the text of an MxN layout file. The reader
// accepts a layout of 1 to 16 rows and columns with one window of a known
// view direction at every place, or refuses the text with a reason; an
// accepted description reads back as the same layout.

#include "QvrexRenderWindow.h"
#include "vrexMxNLayoutReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
bool Sound(const vrex::MxNLayoutReader::Layout& layout)
{
  const int most = vrex::MxNLayoutReader::MaximumExtent;
  if (layout.rows < 1 || layout.rows > most || layout.columns < 1 || layout.columns > most)
    return false;
  if (layout.windows.size() != static_cast<std::size_t>(layout.rows * layout.columns))
    return false;
  for (const auto& window : layout.windows)
    if (QvrexRenderWindow::GetViewDirectionName(static_cast<QvrexRenderWindow::LayoutIndex>(window.viewDirection))
          .isEmpty())
      return false;
  return true;
}

bool Same(const vrex::MxNLayoutReader::Layout& a, const vrex::MxNLayoutReader::Layout& b)
{
  if (a.rows != b.rows || a.columns != b.columns || a.windows.size() != b.windows.size())
    return false;
  for (std::size_t i = 0; i < a.windows.size(); ++i)
    if (a.windows[i].viewDirection != b.windows[i].viewDirection || a.windows[i].nodes != b.windows[i].nodes)
      return false;
  return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  nlohmann::json description;
  vrex::MxNLayoutReader::Layout layout;
  std::string error;
  const bool accepted = vrex::MxNLayoutReader::Parse(text, description, layout, error);
  if (accepted != error.empty())
    std::abort(); // a refusal without a reason, or a reason without a refusal
  if (!accepted)
    return 0;
  if (!Sound(layout))
    std::abort();
  nlohmann::json again;
  vrex::MxNLayoutReader::Layout reread;
  if (!vrex::MxNLayoutReader::Parse(description.dump(), again, reread, error) || !Same(layout, reread))
    std::abort();
  return 0;
}
