#include "vrexExceptionText.h"

#include "vrexReadableText.h"

#include <itkMacro.h>

#include <algorithm>
#include <cctype>
#include <cstring>

// The scans below look at each character a bounded number of times and
// never recurse: an exception may quote a file's value of any length.
namespace
{
bool IsSpace(char c)
{
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

bool IsNameStart(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A character of a class name as ITK prints it ("itk::ImageFileReader<...>").
bool IsNameCharacter(char c)
{
  return IsNameStart(c) || IsDigit(c) || c == ':' || c == '<' || c == '>' || c == ',' || c == ' ';
}

bool IsHexDigit(char c)
{
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool StartsWith(const std::string& text, std::size_t at, const char* word)
{
  return text.compare(at, std::strlen(word), word) == 0;
}

std::size_t SkipSpaces(const std::string& text, std::size_t at)
{
  while (at < text.size() && IsSpace(text[at]))
    ++at;
  return at;
}

// The end of the source location that the word [begin, end) starts with
// ("/path/file.cpp:106:", spaces and an "itk::ERROR: " after it); begin
// where it starts with none. The file name ends at the word's last
// ".<source extension>:<line>".
std::size_t LocationEnd(const std::string& text, std::size_t begin, std::size_t end)
{
  static const char* const extensions[] = { "cpp", "cxx", "cc", "h", "hxx", "hpp", "tpp", "txx" };
  for (std::size_t dot = end; dot-- > begin + 1;)
  {
    if (text[dot] != '.' || (text[dot + 1] != 'c' && text[dot + 1] != 'h' && text[dot + 1] != 't'))
      continue;
    for (const char* extension : extensions)
    {
      std::size_t at = dot + 1 + std::strlen(extension);
      if (at + 1 >= end || !StartsWith(text, dot + 1, extension) || text[at] != ':' || !IsDigit(text[at + 1]))
        continue;
      at += 1;
      while (at < end && IsDigit(text[at]))
        ++at;
      if (at < end && text[at] == ':')
        ++at;
      at = SkipSpaces(text, at);
      if (StartsWith(text, at, "itk::ERROR:"))
        at = SkipSpaces(text, at + std::strlen("itk::ERROR:"));
      return at;
    }
  }
  return begin;
}

// text without the source locations that start its words.
std::string WithoutLocations(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size())
  {
    if (IsSpace(text[at]))
    {
      out += text[at++];
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !IsSpace(text[end]))
      ++end;
    const std::size_t location = LocationEnd(text, at, end);
    if (location == at)
    {
      out.append(text, at, end - at);
      at = end;
    }
    else
      at = location;
  }
  return out;
}

// text without the objects' names and addresses ITK and the framework put
// before what they say ("ImageFileReader(0x55d0...): ", also after
// "ITK ERROR: " or "Exception: ").
std::string WithoutAddresses(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0; // text before this is in out (or dropped)
  std::size_t search = 0;
  while (true)
  {
    const std::size_t open = text.find("(0x", search);
    if (open == std::string::npos)
      break;
    std::size_t end = open + 3;
    while (end < text.size() && IsHexDigit(text[end]))
      ++end;
    if (end == open + 3 || end + 1 >= text.size() || text[end] != ')' || text[end + 1] != ':')
    {
      search = open + 1;
      continue;
    }
    // The name: the earliest letter of the run of name characters before
    // the address, within what is not yet copied.
    std::size_t run = open;
    while (run > copied && IsNameCharacter(text[run - 1]))
      --run;
    std::size_t name = run;
    while (name < open && !IsNameStart(text[name]))
      ++name;
    if (name == open)
    {
      search = open + 1;
      continue;
    }
    // "ITK ERROR:" or "Exception:" and other spaces (a line's end) before it.
    std::size_t begin = name;
    std::size_t spaces = name;
    while (spaces > copied && IsSpace(text[spaces - 1]))
      --spaces;
    for (const char* prefix : { "ITK ERROR:", "Exception:" })
    {
      const std::size_t length = std::strlen(prefix);
      if (spaces >= copied + length && StartsWith(text, spaces - length, prefix))
        begin = std::min(begin, spaces - length);
    }
    out.append(text, copied, begin - copied);
    copied = SkipSpaces(text, end + 2);
    search = copied;
  }
  out.append(text, copied, std::string::npos);
  return out;
}
} // namespace

namespace vrex
{
std::string UserTextOf(const std::exception& exception)
{
  const auto* itkException = dynamic_cast<const itk::ExceptionObject*>(&exception);
  std::string text = WithoutAddresses(WithoutLocations(itkException ? itkException->GetDescription() : exception.what()));
  if (text.rfind("Exception: ", 0) == 0)
    text.erase(0, 11);
  return ReadableText(std::move(text));
}
} // namespace vrex
