/*
 * Feeds a file to expat in blocks and passes its element events on to the two handlers. Expat
 * calls the free functions OnStart and OnEnd with the parser object as user data, and these go
 * through XmlFileParserAccess, which counts the depth. An error from a handler or from expat lands
 * in m_Error, which ends the read loop.
 */
#include "vrexXmlFileParser.h"

#include <expat.h>

#include <cstring>
#include <fstream>

namespace vrex
{
namespace detail
{
namespace
{
void XMLCALL OnStart(void* userData, const XML_Char* name, const XML_Char** attributes);
void XMLCALL OnEnd(void* userData, const XML_Char* name);

} // namespace

struct XmlFileParserAccess
{
  static void Start(XmlFileParser* parser, const char* name, const char** attributes)
  {
    // Expat may still report the end of an empty element after XML_StopParser, so both events are
    // dropped once a failure is recorded.
    if (parser->Failed())
      return;
    // An element at depth 1000 still reaches the handler; one at depth 1001 fails before m_Start
    // sees it.
    if (++parser->m_Depth > XmlFileParser::MaximumNestingDepth)
    {
      parser->Fail("elements are nested deeper than " + std::to_string(XmlFileParser::MaximumNestingDepth) +
                   " levels");
      return;
    }
    parser->m_Start(name, attributes);
  }
  static void End(XmlFileParser* parser)
  {
    if (parser->Failed())
      return;
    --parser->m_Depth;
    parser->m_End();
  }
};

namespace
{
void XMLCALL OnStart(void* userData, const XML_Char* name, const XML_Char** attributes)
{
  XmlFileParserAccess::Start(static_cast<XmlFileParser*>(userData), name, attributes);
}

void XMLCALL OnEnd(void* userData, const XML_Char*)
{
  XmlFileParserAccess::End(static_cast<XmlFileParser*>(userData));
}
} // namespace

XmlFileParser::XmlFileParser(StartHandler start, EndHandler end)
  : m_Start(std::move(start))
  , m_End(std::move(end))
{
}

XmlFileParser::~XmlFileParser() = default;

const char* XmlFileParser::Attribute(const char** attributes, const char* name)
{
  // Expat passes names and values alternately and ends the array with a null name, hence the step
  // of 2.
  for (int i = 0; attributes[i]; i += 2)
    if (std::strcmp(attributes[i], name) == 0)
      return attributes[i + 1];
  return nullptr;
}

void XmlFileParser::Fail(const std::string& reason)
{
  if (!m_Error.empty())
    return;
  auto parser = static_cast<XML_Parser>(m_Parser);
  m_Error = "line " + std::to_string(parser ? XML_GetCurrentLineNumber(parser) : 0) + ": " + reason;
  if (parser)
    XML_StopParser(parser, XML_FALSE);
}

std::string XmlFileParser::Parse(const std::string& path)
{
  m_Error.clear();
  m_Depth = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return "the file cannot be opened";
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser)
    return "out of memory";
  m_Parser = parser;
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  char buffer[65536];
  bool done = false;
  while (!done && m_Error.empty())
  {
    in.read(buffer, sizeof(buffer));
    const std::streamsize count = in.gcount();
    // A short read marks the last block. A file of exactly 65536 bytes needs a second, empty read
    // to tell expat that the input is complete.
    done = count < static_cast<std::streamsize>(sizeof(buffer));
    // XML_Parse also returns an error when Fail stopped it; the check of m_Error keeps the reason
    // given by the handler.
    if (XML_Parse(parser, buffer, static_cast<int>(count), done) == XML_STATUS_ERROR && m_Error.empty())
      m_Error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                XML_ErrorString(XML_GetErrorCode(parser));
  }
  XML_ParserFree(parser);
  m_Parser = nullptr;
  return m_Error;
}

} // namespace detail
} // namespace vrex
