#include "vrexReadableText.h"

namespace vrex
{
namespace
{
// UTF-8 continuation bytes are 10xxxxxx: no character starts there.
bool WithinCharacter(const std::string& text, std::size_t at)
{
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u;
}
} // namespace

std::string ReadableText(std::string text)
{
  if (text.size() <= MostReadableTextBytes)
    return text;
  static const std::string ellipsis = "\xE2\x80\xA6"; // "…"
  // Its start and its end, where a refusal says what is wrong with the
  // value it quotes ("... does not exist").
  constexpr std::size_t tailBytes = MostReadableTextBytes / 4;
  std::size_t headEnd = MostReadableTextBytes - ellipsis.size() - tailBytes;
  while (headEnd > 0 && WithinCharacter(text, headEnd))
    --headEnd;
  std::size_t tailStart = text.size() - tailBytes;
  while (WithinCharacter(text, tailStart))
    ++tailStart;
  return text.substr(0, headEnd) + ellipsis + text.substr(tailStart);
}
} // namespace vrex
