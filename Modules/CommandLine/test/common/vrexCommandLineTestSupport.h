#ifndef VREX_COMMAND_LINE_TEST_SUPPORT_H
#define VREX_COMMAND_LINE_TEST_SUPPORT_H

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vrex::testing
{
  /** Redirects std::cout into a string for the life of the object. */
  class CoutCapture
  {
  public:
    CoutCapture() : m_Previous(std::cout.rdbuf(m_Buffer.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(m_Previous); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string Text() const { return m_Buffer.str(); }

  private:
    std::ostringstream m_Buffer;
    std::streambuf* m_Previous;
  };

  /** Element of a document read by expat: name, character data and children. */
  struct XmlNode
  {
    std::string name;
    std::string text;
    std::vector<std::unique_ptr<XmlNode>> children;

    std::vector<std::string> ChildNames() const;
    /** The first child of that name, or null. */
    const XmlNode* Child(const std::string& childName) const;
  };

  /** Parses the text with expat; throws std::runtime_error with expat's message
   *  and line when the text is not well-formed XML. */
  std::unique_ptr<XmlNode> ParseXml(const std::string& text);
}

#endif
