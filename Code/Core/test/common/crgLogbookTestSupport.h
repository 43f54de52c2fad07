/*
 * Lets tests read logbook output back as structured entries. The content comes from a file or from
 * the memory of CapturingLogOutput, is wrapped in a root element and goes through expat, whose
 * callbacks fill one ParseState. They tell by nesting depth where they are: 1 is the root, 2 an
 * entry. What they object to is kept in the state and thrown only after the parse has ended.
 */
#ifndef CRG_LOGBOOK_TEST_SUPPORT_H
#define CRG_LOGBOOK_TEST_SUPPORT_H

#include "crgLogbook.h"

#include "itkLogOutput.h"
#include "itkObjectFactory.h"

#include <expat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace crg
{
  namespace testing
  {
    /** One "logentry" element as an XML parser sees it. */
    struct LogEntry
    {
      std::map<std::string, std::string> attributes;
      std::string text;
    };

    /** Parses logbook content wrapped in a root element with expat; throws
     * std::runtime_error (with expat's message) when it is not well-formed or
     * holds anything but logentry elements with text. */
    inline std::vector<LogEntry> parseLogEntries(const std::string& content)
    {
      struct ParseState
      {
        std::vector<LogEntry> entries;
        int depth = 0;
        std::string error;
      } parseState;

      XML_Parser parser = XML_ParserCreate("UTF-8");
      // The handlers are C function pointers, so their lambdas capture nothing and reach
      // parseState through this pointer.
      XML_SetUserData(parser, &parseState);
      XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
          auto* st = static_cast<ParseState*>(data);
          ++st->depth;
          if (st->depth == 2)
          {
            if (std::string(name) != "logentry")
            {
              // Recorded instead of thrown, since an exception must not unwind through expat's C
              // code. A later error replaces an earlier one.
              st->error = std::string("unexpected element ") + name;
            }
            // The entry is added even under a wrong name, so that the text handler finds an
            // element for back() at depth 2.
            LogEntry entry;
            // expat passes names and values in turn and ends the array with a null name.
            for (int i = 0; attributes[i] != nullptr; i += 2)
            {
              entry.attributes[attributes[i]] = attributes[i + 1];
            }
            st->entries.push_back(entry);
          }
          else if (st->depth > 2)
          {
            st->error = std::string("nested element ") + name;
          }
        },
        [](void* data, const XML_Char*) { --static_cast<ParseState*>(data)->depth; });
      XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
        auto* st = static_cast<ParseState*>(data);
        if (st->depth == 2)
        {
          // expat may deliver one text in several pieces, for instance around an entity or a line
          // break, so they are appended.
          st->entries.back().text.append(s, static_cast<std::size_t>(len));
        }
        else if (st->depth == 1)
        {
          // White space counts as well: a line break between two entries arrives here at depth 1.
          st->error = "text between entries";
        }
      });
      // XML allows one root element, while a logbook is a sequence of entries. Empty content
      // leaves an empty root and gives no entries.
      const std::string document = "<root>" + content + "</root>";
      const bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) != XML_STATUS_ERROR;
      std::string error;
      if (!ok)
      {
        // Built while the parser still exists, as the position is read from it. On the first line
        // the column includes the six characters of the opening root tag.
        std::ostringstream message;
        message << "not well-formed: " << XML_ErrorString(XML_GetErrorCode(parser)) << " at line "
                << XML_GetCurrentLineNumber(parser) << ", column " << XML_GetCurrentColumnNumber(parser);
        error = message.str();
      }
      // Freed ahead of both throws below, which would otherwise leak the parser.
      XML_ParserFree(parser);
      if (!ok)
      {
        throw std::runtime_error(error);
      }
      if (!parseState.error.empty())
      {
        throw std::runtime_error(parseState.error);
      }
      return parseState.entries;
    }

    /** The content of a file, empty when it does not exist. */
    inline std::string readFileIfExists(const std::string& path)
    {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream out;
      if (in)
      {
        out << in.rdbuf();
      }
      return out.str();
    }

    // A missing file gives an empty list, not an exception.
    inline std::vector<LogEntry> parseLogFile(const std::string& path)
    {
      return parseLogEntries(readFileIfExists(path));
    }

    /** A thread-safe log output that keeps every entry it receives. */
    class CapturingLogOutput : public itk::LogOutput
    {
    public:
      using Self = CapturingLogOutput;
      using Superclass = itk::LogOutput;
      using Pointer = itk::SmartPointer<Self>;

      itkTypeMacro(CapturingLogOutput, itk::LogOutput);
      itkNewMacro(Self);

      void Flush() override {}
      void Write(double) override {}
      void Write(std::string const& content) override
      {
        std::lock_guard<std::mutex> guard(_mutex);
        _content += content;
      }
      void Write(std::string const& content, double) override { this->Write(content); }

      // Returns a copy made under the lock, so entries() parses without holding up threads that
      // write.
      std::string content() const
      {
        std::lock_guard<std::mutex> guard(_mutex);
        return _content;
      }
      std::vector<LogEntry> entries() const { return parseLogEntries(this->content()); }

    protected:
      CapturingLogOutput() = default;

    private:
      mutable std::mutex _mutex;
      std::string _content;
    };
  } // namespace testing
} // namespace crg

#endif
