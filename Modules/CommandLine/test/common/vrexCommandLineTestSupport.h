#ifndef VREX_COMMAND_LINE_TEST_SUPPORT_H
#define VREX_COMMAND_LINE_TEST_SUPPORT_H

#include <memory>
#include <string>
#include <vector>

namespace vrex::testing
{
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
