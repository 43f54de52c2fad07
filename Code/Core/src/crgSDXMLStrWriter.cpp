/*
 * Turns a tree of structured data elements into XML text that expat can read back, on one line or
 * indented. write() starts a recursion: writeElement emits a start tag through
 * writeStartTagOpening, which checks the names and adds the attributes, then the escaped value,
 * and writeSubElements calls writeElement again one level deeper. The indenting writer has its own
 * writeElement and reuses the other steps. Values pass through encodeForXml, which judges
 * characters with the same decodeXMLCharacter as canEncodeForXml, so the two agree on what XML can
 * represent.
 */
#include "crgSDXMLStrWriter.h"

#include "crgExceptionObject.h"

#include <expat.h>

#include <cstring>

namespace crg
{
  namespace structuredData
  {
    namespace
    {
      // Attributes whose names begin with this prefix are left out by writeAttributes and so do
      // not reach the XML text.
      const char* const internalAttributePrefix = "sdInternal:";

      /** Decodes the UTF-8 sequence starting at text[pos]. On success stores
       * the code point and the sequence length and returns true; returns
       * false for bytes that do not form a shortest-form UTF-8 sequence of a
       * scalar value (surrogates and values above U+10FFFF excluded). */
      bool decodeUTF8(const std::string& text, std::string::size_type pos, unsigned long& codePoint,
                      std::string::size_type& length)
      {
        // Plain char may be signed; without the cast, bytes from 0x80 on would compare as negative
        // numbers and miss the ranges below.
        const auto byteAt = [&text](std::string::size_type i) {
          return static_cast<unsigned char>(text[i]);
        };
        // The lead byte fixes the length and narrows the range of the second byte. C0 and C1 could
        // only start overlong forms and F5 to FF only values above U+10FFFF, so these fall to the
        // last branch together with stray continuation bytes.
        const unsigned char lead = byteAt(pos);
        unsigned char secondMin = 0x80;
        unsigned char secondMax = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
        {
          length = 2;
          codePoint = lead & 0x1Fu;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
          length = 3;
          codePoint = lead & 0x0Fu;
          if (lead == 0xE0)
          {
            secondMin = 0xA0; // overlong
          }
          else if (lead == 0xED)
          {
            secondMax = 0x9F; // surrogates
          }
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
          length = 4;
          codePoint = lead & 0x07u;
          if (lead == 0xF0)
          {
            secondMin = 0x90; // overlong
          }
          else if (lead == 0xF4)
          {
            secondMax = 0x8F; // above U+10FFFF
          }
        }
        else
        {
          return false;
        }

        // A sequence cut off by the end of the text is refused here, before byteAt would read
        // behind it.
        if (pos + length > text.size())
        {
          return false;
        }
        for (std::string::size_type i = 1; i < length; ++i)
        {
          const unsigned char next = byteAt(pos + i);
          const unsigned char minimum = (i == 1) ? secondMin : 0x80;
          const unsigned char maximum = (i == 1) ? secondMax : 0xBF;
          if (next < minimum || next > maximum)
          {
            return false;
          }
          // Each continuation byte adds six bits: E2 82 AC starts with 0x02, grows to 0x82 and
          // ends as 0x20AC.
          codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        return true;
      }

      /** Decodes the character at text[pos] (one byte or a UTF-8 sequence)
       * and tells whether XML 1.0 can carry it: tab, line feed, carriage
       * return, printable ASCII and every scalar value from U+0080 on except
       * U+FFFE and U+FFFF. */
      bool decodeXMLCharacter(const std::string& text, std::string::size_type pos, unsigned long& codePoint,
                              std::string::size_type& length)
      {
        const auto c = static_cast<unsigned char>(text[pos]);
        // The result for a single byte. decodeUTF8 overwrites both values, possibly also when it
        // fails, so callers may use them only after true is returned.
        codePoint = c;
        length = 1;
        if (c < 32)
        {
          // As references these survive the parser's normalisation.
          return c == '\t' || c == '\n' || c == '\r';
        }
        if (c < 128)
        {
          return true;
        }
        return decodeUTF8(text, pos, codePoint, length) && codePoint != 0xFFFE && codePoint != 0xFFFF;
      }

      /** Characters of the ASCII range that may start, respectively continue,
       * an XML name. */
      bool isASCIINameStartChar(unsigned char c)
      {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
      }

      bool isASCIINameChar(unsigned char c)
      {
        return isASCIINameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
      }

      /** True when the text is a name that expat accepts. ASCII characters are
       * checked by the XML name rules; a name with other characters is handed
       * to expat itself as an empty element, because expat's tables of
       * non-ASCII name characters are older (narrower) than the current XML
       * recommendation, and only what the reader accepts may be written. */
      bool isReadableXMLName(const std::string& name)
      {
        if (name.empty())
        {
          return false;
        }

        bool hasNonASCII = false;
        for (std::string::size_type i = 0; i < name.size(); ++i)
        {
          const auto c = static_cast<unsigned char>(name[i]);
          if (c >= 0x80)
          {
            // The loop goes on after a non-ASCII byte, so that a space, '<' or '/' anywhere still
            // refuses the name. Without that, such characters would become markup of the probe
            // below and expat could accept something that is not a single name.
            hasNonASCII = true;
          }
          else if (i == 0 ? !isASCIINameStartChar(c) : !isASCIINameChar(c))
          {
            return false;
          }
        }

        if (!hasNonASCII)
        {
          return true;
        }

        // The name must be the tag of a complete document; XML_TRUE marks the buffer as the last
        // one, so expat also reports an unfinished document.
        const std::string probe = "<" + name + "/>";
        XML_Parser parser = XML_ParserCreate("UTF-8");
        if (!parser)
        {
          // When no parser can be made the name counts as unreadable, and checkName then refuses
          // it instead of writing it untested.
          return false;
        }
        const bool accepted =
          XML_Parse(parser, probe.data(), static_cast<int>(probe.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        return accepted;
      }
    } // namespace

    // Steps through the text by whole characters and stops at the first one that XML cannot carry.
    // Empty text can be encoded.
    bool canEncodeForXml(const std::string& text)
    {
      unsigned long codePoint = 0;
      std::string::size_type length = 1;
      for (std::string::size_type pos = 0; pos < text.size(); pos += length)
      {
        if (!decodeXMLCharacter(text, pos, codePoint, length))
        {
          return false;
        }
      }
      return true;
    }

    std::string encodeForXml(const std::string& text, XMLInvalidCharacterPolicy policy)
    {
      std::string result;
      result.reserve(text.size());

      std::string::size_type pos = 0;
      while (pos < text.size())
      {
        const auto c = static_cast<unsigned char>(text[pos]);
        // Within these cases continue goes on with the while loop, whereas the break of the
        // default case only leaves the switch and leads to the code below it.
        switch (c)
        {
          case '"':
            result += "&quot;";
            ++pos;
            continue;
          case '&':
            result += "&amp;";
            ++pos;
            continue;
          case '\'':
            result += "&apos;";
            ++pos;
            continue;
          case '<':
            result += "&lt;";
            ++pos;
            continue;
          case '>':
            result += "&gt;";
            ++pos;
            continue;
          default:
            break;
        }

        // The remaining ASCII characters from the space on are copied as they stand. What is left
        // afterwards are control characters and bytes from 0x80 on.
        if (c >= 32 && c <= 127)
        {
          result += static_cast<char>(c);
          ++pos;
          continue;
        }

        unsigned long codePoint = c;
        std::string::size_type length = 1;
        const bool valid = decodeXMLCharacter(text, pos, codePoint, length);

        if (!valid)
        {
          if (policy == XMLInvalidCharacterPolicy::Replace)
          {
            // One bad byte gives one replacement character (U+FFFD) and decoding resumes at the
            // very next byte, so that a valid character behind it is kept. A text that ends with
            // the cut-off sequence E2 82 gets two replacements.
            result += "&#65533;";
            ++pos;
            continue;
          }
          // The byte is cast to unsigned int so that the message shows its number and not the raw
          // character.
          crgGenericDefaultExceptionMacro(
            << "Error. Cannot encode text for XML. The text holds a character that XML cannot represent (byte "
            << static_cast<unsigned int>(c) << " at position " << pos
            << "; only tab, line feed, carriage return, printable characters and valid UTF-8 are allowed).");
        }

        // Writes a decimal character reference, which keeps the result pure ASCII: a tab becomes
        // "&#9;" and the bytes C3 A9 become "&#233;".
        result += "&#";
        result += std::to_string(codePoint);
        result += ';';
        pos += length;
      }
      return result;
    }

    XMLStrWriter::XMLStrWriter() = default;

    XMLStrWriter::~XMLStrWriter() = default;

    std::string XMLStrWriter::write(const Element* element) const
    {
      if (!element)
      {
        crgDefaultExceptionMacro(
          << "Error. Cannot convert structured element to string. Passed element pointer is NULL.");
      }
      // The root has level 0, which the indenting writer turns into no indentation.
      return this->writeElement(element, 0);
    }

    // The argument what names the role of the text in the message, as tags and attribute names
    // share this check.
    void XMLStrWriter::checkName(const std::string& name, const char* what) const
    {
      if (!isReadableXMLName(name))
      {
        crgDefaultExceptionMacro(<< "Error. Cannot convert structured element to string. " << what
                                 << " is not a valid XML name: '" << name << "'");
      }
    }

    // Leaves the tag open, without ">" or "/>", because only the caller knows whether content
    // follows. The tag is checked here, so the callers can repeat it in the end tag unescaped.
    std::string XMLStrWriter::writeStartTagOpening(const Element* element, const LevelType& level) const
    {
      checkName(element->getTag(), "Tag");

      std::string result = "<" + element->getTag();
      const std::string attributes = this->writeAttributes(element, level);
      if (!attributes.empty())
      {
        result += " " + attributes;
      }
      return result;
    }

    // A value of spaces alone counts as content, so such an element is not shortened to "<tag/>".
    bool XMLStrWriter::isEmptyElement(const Element* element)
    {
      return element->getSubElementsCount() == 0 && element->getValue().empty();
    }

    // The value comes before all sub elements: tag a with the value 1<2 and an empty child b gives
    // "<a>1&lt;2<b/></a>".
    std::string XMLStrWriter::writeElement(const Element* element, const LevelType& level) const
    {
      std::string result = writeStartTagOpening(element, level);
      if (isEmptyElement(element))
      {
        result += "/>";
      }
      else
      {
        result += ">";
        result += encodeForXml(element->getValue());
        result += this->writeSubElements(element, level);
        result += "</" + element->getTag() + ">";
      }
      return result;
    }

    std::string XMLStrWriter::writeAttributes(const Element* element, const LevelType& /*level*/) const
    {
      std::string result;
      const std::size_t prefixLength = std::strlen(internalAttributePrefix);
      for (const auto& name : element->getAttributeNames())
      {
        // Skipped before checkName, so internal names need not be valid XML names. A name shorter
        // than the prefix compares as different and is kept.
        if (name.compare(0, prefixLength, internalAttributePrefix) == 0)
        {
          continue;
        }
        checkName(name, "Attribute name");
        if (!result.empty())
        {
          result += " ";
        }
        // Single quotes can delimit the value because encodeForXml turns each one inside it into
        // "&apos;".
        result += name + "='" + encodeForXml(element->getAttribute(name)) + "'";
      }
      return result;
    }

    std::string XMLStrWriter::writeSubElements(const Element* element, const LevelType& level) const
    {
      std::string result;
      for (auto pos = element->getSubElementBegin(); pos != element->getSubElementEnd(); ++pos)
      {
        // Goes back to writeElement, so the call depth follows the depth of the tree.
        result += this->writeElement(pos->GetPointer(), level + 1);
      }
      return result;
    }

    XMLIntendedStrWriter::XMLIntendedStrWriter() = default;

    XMLIntendedStrWriter::~XMLIntendedStrWriter() = default;

    // Ends each element with a line break and puts sub elements on lines of their own: a with the
    // value x and an empty child b gives "<a>x", "  <b/>" and "</a>". An XML parser reports the
    // added breaks and spaces as text of a.
    std::string XMLIntendedStrWriter::writeElement(const Element* element, const LevelType& level) const
    {
      const std::string indentation(2 * level, ' ');
      std::string result = indentation + writeStartTagOpening(element, level);
      if (isEmptyElement(element))
      {
        result += "/>";
      }
      else
      {
        result += ">";
        result += encodeForXml(element->getValue());
        // An element with only a value stays on one line, so that no white space is added to its
        // value.
        if (element->getSubElementsCount() > 0)
        {
          result += "\n";
          result += this->writeSubElements(element, level);
          result += indentation;
        }
        result += "</" + element->getTag() + ">";
      }
      result += "\n";
      return result;
    }

  } // namespace structuredData
} // namespace crg
