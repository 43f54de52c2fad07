/*
 * Formats log entries as XML elements and runs the logger's output calls under one lock.
 * BuildFormattedEntry puts time, priority and logger name into attributes and the content into the
 * element; encodeEntryText escapes markup and shows bytes that XML cannot carry as \xHH, and
 * encodeAttributeText adds the single quote. AddLogOutput, Write and Flush hold _outputMutex
 * around the superclass methods. escapeSpecialXMLCharacters goes another way, through
 * encodeForXml.
 */
#include "crgXMLLogger.h"

#include "crgSDXMLStrWriter.h"

#include <ctime>
#include <iomanip>
#include <sstream>

namespace crg
{
  namespace core
  {
    namespace
    {
      std::string currentDateTime()
      {
        // localtime_r rather than the C library's shared buffer: entries of
        // an old and a new logbook implementation are formatted by two threads.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char buffer[64];
        // The format gives 19 characters for a four-digit year, well within the buffer. strftime
        // returns the length without the terminator.
        const std::size_t length = std::strftime(buffer, sizeof(buffer), "%d/%m/%Y %H:%M:%S", &local);
        return std::string(buffer, length);
      }

      void appendByteEscape(std::string& out, unsigned char byte)
      {
        // The two halves of the byte pick the digits: 0x1B is written as the four characters \x1B.
        static const char digits[] = "0123456789ABCDEF";
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
      }

      /** Length of the well-formed UTF-8 sequence of an XML character starting
       * at pos, or 0 when the bytes there do not form one. */
      std::size_t validSequenceLength(const std::string& text, std::size_t pos)
      {
        // Indexes are relative to pos, which must lie within the text because the lead byte is
        // read unchecked.
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
        const unsigned char lead = byte(0);
        std::size_t length = 0;
        unsigned long codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
        {
          length = 2;
          codePoint = lead & 0x1F;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
          length = 3;
          codePoint = lead & 0x0F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
          length = 4;
          codePoint = lead & 0x07;
        }
        else
        {
          return 0;
        }
        // Checked before the loop, which would otherwise read behind a sequence cut off by the end
        // of the text.
        if (pos + length > text.size())
        {
          return 0;
        }
        for (std::size_t i = 1; i < length; ++i)
        {
          if ((byte(i) & 0xC0) != 0x80)
          {
            return 0;
          }
          codePoint = (codePoint << 6) | (byte(i) & 0x3F);
        }
        // The value is judged after decoding: E0 80 80 gives 0 and is overlong, ED A0 80 gives the
        // surrogate 0xD800, F4 90 80 80 gives 0x110000 and is too large. Two-byte forms need no
        // overlong test, since the leads C0 and C1 were refused above.
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        const bool nonCharacter = codePoint == 0xFFFE || codePoint == 0xFFFF;
        if (overlong || surrogate || nonCharacter || codePoint > 0x10FFFF)
        {
          return 0;
        }
        return length;
      }
    } // namespace

    namespace
    {
      std::string encodeAttributeText(const std::string& text)
      {
        std::string out;
        // Replacing byte by byte after the encoding is possible because the bytes of a multi-byte
        // UTF-8 sequence are all 0x80 or higher and cannot be mistaken for a quote. Double quotes
        // may stay, as the attributes are delimited by single ones.
        for (const char c : XMLLogger::encodeEntryText(text))
        {
          if (c == '\'')
          {
            out += "&apos;";
          }
          else
          {
            out += c;
          }
        }
        return out;
      }
    } // namespace

    const char* XMLLogger::getPriorityLevelName(PriorityLevelEnum level)
    {
      switch (level)
      {
        case PriorityLevelEnum::MUSTFLUSH:
          return "MUSTFLUSH";
        case PriorityLevelEnum::FATAL:
          return "FATAL";
        case PriorityLevelEnum::CRITICAL:
          return "CRITICAL";
        case PriorityLevelEnum::WARNING:
          return "WARNING";
        case PriorityLevelEnum::INFO:
          return "INFO";
        case PriorityLevelEnum::DEBUG:
          return "DEBUG";
        case PriorityLevelEnum::NOTSET:
          return "NOTSET";
      }
      // Reached only by a value that is none of the enumerators above.
      return "UNDEFINED";
    }

    std::string XMLLogger::encodeEntryText(const std::string& text)
    {
      std::string out;
      // The extra eighth leaves room for some escapes; it is no limit, the string grows when
      // needed.
      out.reserve(text.size() + text.size() / 8);
      std::size_t pos = 0;
      while (pos < text.size())
      {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80)
        {
          switch (c)
          {
            case '<':
              out += "&lt;";
              break;
            case '>':
              out += "&gt;";
              break;
            case '&':
              out += "&amp;";
              break;
            case '\t':
            case '\n':
            case '\r':
              // Copied raw, so that an entry of several lines keeps them in the log file.
              out += static_cast<char>(c);
              break;
            default:
              if (c < 0x20 || c == 0x7F)
              {
                appendByteEscape(out, c);
              }
              else
              {
                out += static_cast<char>(c);
              }
          }
          ++pos;
          continue;
        }
        const std::size_t length = validSequenceLength(text, pos);
        if (length == 0)
        {
          // Escapes only this byte and tries again at the next: a text ending in E2 82 becomes
          // \xE2\x82, and a valid character behind a bad byte is kept.
          appendByteEscape(out, c);
          ++pos;
        }
        else
        {
          // Valid sequences are copied unchanged, so the entry is UTF-8 and not ASCII with
          // references as from encodeForXml.
          out.append(text, pos, length);
          pos += length;
        }
      }
      return out;
    }

    std::string XMLLogger::BuildFormattedEntry(PriorityLevelEnum level, std::string const& content)
    {
      std::ostringstream entry;
      entry << "<logentry datetime='" << currentDateTime() << "'";
      // The stream's default of six digits would turn 1700000000.25 into 1.7e+09 and lose the
      // time.
      entry << " timestamp='" << std::setprecision(30) << m_Clock->GetTimeInSeconds() << "'";
      entry << " priorityLevel='" << getPriorityLevelName(level) << "' logger='"
            << encodeAttributeText(this->GetName()) << "'>";
      entry << encodeEntryText(content);
      entry << "</logentry>";
      return entry.str();
    }

    void XMLLogger::AddLogOutput(OutputType* output)
    {
      // The mutex is recursive, so a superclass method that calls another of these overrides on
      // the same thread does not block itself.
      std::lock_guard<std::recursive_mutex> guard(_outputMutex);
      Superclass::AddLogOutput(output);
    }

    void XMLLogger::Write(PriorityLevelEnum level, std::string const& content)
    {
      std::lock_guard<std::recursive_mutex> guard(_outputMutex);
      Superclass::Write(level, content);
    }

    void XMLLogger::Flush()
    {
      std::lock_guard<std::recursive_mutex> guard(_outputMutex);
      Superclass::Flush();
    }

    // Unlike encodeEntryText this also escapes quotes, writes non-ASCII characters as numeric
    // references and puts U+FFFD in place of each invalid byte.
    std::string escapeSpecialXMLCharacters(const std::string& text)
    {
      return structuredData::encodeForXml(text, structuredData::XMLInvalidCharacterPolicy::Replace);
    }
  } // namespace core
} // namespace crg
