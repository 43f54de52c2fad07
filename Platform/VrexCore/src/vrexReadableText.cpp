#include "vrexReadableText.h"

namespace vrex
{
std::string ReadableText(std::string text)
{
  if (text.size() <= MostReadableTextBytes)
    return text;
  static const std::string ellipsis = "\xE2\x80\xA6"; // "…"
  std::size_t cut = MostReadableTextBytes - ellipsis.size();
  // Not within a character: UTF-8 continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u)
    --cut;
  text.resize(cut);
  text += ellipsis;
  return text;
}
} // namespace vrex
