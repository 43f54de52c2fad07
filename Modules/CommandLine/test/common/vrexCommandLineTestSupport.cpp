/*
 * Turns XML text into a tree of nodes that tests can query by element name. Expat reports start
 * tags, end tags and text to three callbacks, which share a build state and use its stack of open
 * elements to find the node to extend.
 */
#include "vrexCommandLineTestSupport.h"

#include <expat.h>

#include <stdexcept>

namespace vrex::testing
{
  std::vector<std::string> XmlNode::ChildNames() const
  {
    std::vector<std::string> names;
    for (const auto& child : children)
    {
      names.push_back(child->name);
    }
    return names;
  }

  // Looks at direct children only and returns the first match or nullptr; the node stays owned by
  // its parent.
  const XmlNode* XmlNode::Child(const std::string& childName) const
  {
    for (const auto& child : children)
    {
      if (child->name == childName)
      {
        return child.get();
      }
    }
    return nullptr;
  }

  namespace
  {
    struct BuildState
    {
      std::unique_ptr<XmlNode> root;
      // Path from the root to the innermost open element; the pointers do not own their nodes.
      std::vector<XmlNode*> open;
    };

    void OnStart(void* data, const XML_Char* name, const XML_Char**)
    {
      auto* state = static_cast<BuildState*>(data);
      auto node = std::make_unique<XmlNode>();
      node->name = name;
      // Taken before the move below, which leaves the unique pointer empty.
      XmlNode* raw = node.get();
      if (state->open.empty())
      {
        state->root = std::move(node);
      }
      else
      {
        state->open.back()->children.push_back(std::move(node));
      }
      state->open.push_back(raw);
    }

    void OnEnd(void* data, const XML_Char*)
    {
      static_cast<BuildState*>(data)->open.pop_back();
    }

    void OnText(void* data, const XML_Char* text, int length)
    {
      auto* state = static_cast<BuildState*>(data);
      if (!state->open.empty())
      {
        // Expat may deliver one text in several pieces, not null-terminated, so they are appended
        // by length.
        state->open.back()->text.append(text, static_cast<std::size_t>(length));
      }
    }
  }

  std::unique_ptr<XmlNode> ParseXml(const std::string& text)
  {
    BuildState state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    // The final 1 marks the text as complete, so an unclosed element is an error.
    const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    // The details must be read before the parser is freed.
    const std::string error = parsed ? std::string()
                                     : std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                                         std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    if (!parsed)
    {
      throw std::runtime_error(error);
    }
    return std::move(state.root);
  }
}
