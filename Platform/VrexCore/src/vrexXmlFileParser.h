#ifndef VREXXMLFILEPARSER_H
#define VREXXMLFILEPARSER_H

#include <cstddef>
#include <functional>
#include <string>

namespace vrex
{
namespace detail
{
struct XmlFileParserAccess;

// Reads an XML file with expat and hands its elements to two callbacks.
// A callback may stop the parse with Fail; the first failure (the
// callback's or expat's) is what Parse returns, as "line <n>: <reason>".
// Files nested deeper than MaximumNestingDepth are refused, so that what the
// callbacks build from them stays shallow.
class XmlFileParser
{
public:
  // Far above any point-set or preferences file.
  static constexpr std::size_t MaximumNestingDepth = 1000;

  using StartHandler = std::function<void(const std::string& element, const char** attributes)>;
  using EndHandler = std::function<void()>;

  XmlFileParser(StartHandler start, EndHandler end);
  ~XmlFileParser();
  XmlFileParser(const XmlFileParser&) = delete;
  XmlFileParser& operator=(const XmlFileParser&) = delete;

  // "" when the whole file was read; the reason otherwise (also when the
  // file cannot be opened).
  std::string Parse(const std::string& path);
  // Stops the parse; only the first reason is kept.
  void Fail(const std::string& reason);
  bool Failed() const { return !m_Error.empty(); }

  // The value of the attribute, null when absent.
  static const char* Attribute(const char** attributes, const char* name);

private:
  friend struct XmlFileParserAccess;
  StartHandler m_Start;
  EndHandler m_End;
  void* m_Parser = nullptr;
  std::string m_Error;
  std::size_t m_Depth = 0;
};

} // namespace detail
} // namespace vrex

#endif
