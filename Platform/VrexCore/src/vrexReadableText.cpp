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

// A C0 control byte other than a line's end and a tab, DEL, or the C1
// control characters (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F in UTF-8):
// what a terminal acts on rather than shows.
std::size_t ControlAt(const std::string& text, std::size_t at)
{
  const auto byte = static_cast<unsigned char>(text[at]);
  if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F)
    return 1;
  if (byte == 0xC2 && at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xE0u) == 0x80u)
    return 2;
  return 0;
}

bool HasControl(const std::string& text)
{
  for (std::size_t i = 0; i < text.size(); ++i)
    if (ControlAt(text, i) > 0)
      return true;
  return false;
}

// text with each control byte (or character) written as \xHH (\u00HH).
std::string Escaped(const std::string& text)
{
  static const char digits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
  {
    const std::size_t control = ControlAt(text, i);
    if (control == 0)
    {
      shown += text[i];
      continue;
    }
    const auto value = static_cast<unsigned char>(control == 1 ? text[i] : text[i + 1]);
    shown += control == 1 ? "\\x" : "\\u00";
    shown += digits[value >> 4];
    shown += digits[value & 0xF];
    i += control - 1;
  }
  return shown;
}
} // namespace

std::string ReadableText(std::string text, std::size_t most)
{
  const std::size_t length = text.size();
  if (length <= most && !HasControl(text))
    return text;
  // Escaping at most quadruples a byte: of a long text its two ends, of
  // the bound's size each, hold whatever is shown.
  std::string head;
  std::string tail;
  if (length > 2 * most)
  {
    head = Escaped(text.substr(0, most));
    tail = Escaped(text.substr(length - most));
  }
  else
  {
    head = Escaped(text);
    if (head.size() <= most)
      return head;
    tail = head;
  }
  text.clear();
  text.shrink_to_fit();
  // Its start and its end, where a refusal says what is wrong with the
  // value it quotes ("... does not exist"), and how long it was.
  const std::string cut = "\xE2\x80\xA6 (" + std::to_string(length) + " bytes in all) ";
  const std::size_t tailBytes = most / 4;
  // A bound too small for the note: its start alone.
  const bool noteFits = most > cut.size() + tailBytes;
  std::size_t headEnd = noteFits ? most - cut.size() - tailBytes : most;
  while (headEnd > 0 && WithinCharacter(head, headEnd))
    --headEnd;
  if (!noteFits)
    return head.substr(0, headEnd);
  std::size_t tailStart = tail.size() - tailBytes;
  while (WithinCharacter(tail, tailStart))
    ++tailStart;
  return head.substr(0, headEnd) + cut + tail.substr(tailStart);
}
} // namespace vrex
