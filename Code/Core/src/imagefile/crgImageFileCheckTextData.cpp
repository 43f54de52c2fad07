// Text image data (MetaImage BinaryData = False, VTK ASCII, NRRD
// ascii/text/txt): every number up to the header's count, parsed as the
// component type. The readers stop at a word they cannot parse and leave the
// rest of the image zero (MetaIO, VTK) or take a fraction's whole part, a
// value beyond the type wrapped: both load wrong values without a word.

#include "crgImageFileCheckRules.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      namespace
      {
        // No number of any type is longer; a longer word is refused as such.
        constexpr std::size_t textMaximumWordLength = 128;

        // Every type but FLOAT and DOUBLE counts as whole, even one without a range here;
        // wordProblem refuses that one when wholeRange returns false.
        bool isWholeType(itk::IOComponentEnum type)
        {
          return type != itk::IOComponentEnum::FLOAT && type != itk::IOComponentEnum::DOUBLE;
        }

        // The range of a whole type; false for a type with none.
        bool wholeRange(itk::IOComponentEnum type, long double& lowest, long double& highest)
        {
          using C = itk::IOComponentEnum;
          // The two parameters deduce their types separately, as a plain 0 is an int while the
          // maximum beside it may be unsigned; the constant true lets each case return the call
          // itself.
          const auto set = [&](auto low, auto high) {
            lowest = static_cast<long double>(low);
            highest = static_cast<long double>(high);
            return true;
          };
          switch (type)
          {
            case C::UCHAR: return set(0, std::numeric_limits<std::uint8_t>::max());
            case C::CHAR: return set(std::numeric_limits<std::int8_t>::min(), std::numeric_limits<std::int8_t>::max());
            case C::USHORT: return set(0, std::numeric_limits<std::uint16_t>::max());
            case C::SHORT:
              return set(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
            case C::UINT: return set(0, std::numeric_limits<std::uint32_t>::max());
            case C::INT:
              return set(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
            // The width of long differs between platforms (32 bits on 64-bit Windows, 64 on 64-bit
            // Linux), so its limits come from the compiler's own type.
            case C::ULONG: return set(0, std::numeric_limits<unsigned long>::max());
            case C::LONG: return set(std::numeric_limits<long>::min(), std::numeric_limits<long>::max());
            case C::ULONGLONG: return set(0, std::numeric_limits<std::uint64_t>::max());
            case C::LONGLONG:
              return set(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
            default: return false;
          }
        }

        bool isDigits(const char* begin, const char* end)
        {
          // Without this an empty run would pass the loop, and a lone "-" or "+" would count as a
          // number.
          if (begin == end)
            return false;
          // The cast matters: isdigit is undefined for a negative char, which a byte above 0x7f
          // can be.
          for (const char* c = begin; c != end; ++c)
            if (!std::isdigit(static_cast<unsigned char>(*c)))
              return false;
          return true;
        }

        // [+-]?(d+(.d*)?|.d+)([eE][+-]?d+)?
        bool isDecimal(const std::string& word)
        {
          const char* c = word.c_str();
          const char* end = c + word.size();
          if (c != end && (*c == '+' || *c == '-'))
            ++c;
          const char* digits = c;
          while (c != end && std::isdigit(static_cast<unsigned char>(*c)))
            ++c;
          // Digits on one side of the point are enough: "5." and ".5" pass, "." does not.
          bool mantissa = c != digits;
          if (c != end && *c == '.')
          {
            const char* fraction = ++c;
            while (c != end && std::isdigit(static_cast<unsigned char>(*c)))
              ++c;
            mantissa = mantissa || c != fraction;
          }
          if (!mantissa)
            return false;
          if (c != end && (*c == 'e' || *c == 'E'))
          {
            ++c;
            if (c != end && (*c == '+' || *c == '-'))
              ++c;
            const char* exponent = c;
            while (c != end && std::isdigit(static_cast<unsigned char>(*c)))
              ++c;
            // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
            if (c == exponent)
              return false;
          }
          // The word must be used up: "1.5x" stops at the x and is refused.
          return c == end;
        }

        // Takes its own copy, which it strips of one sign and lowers, so "-INF" is compared as
        // "inf".
        bool isNonFinite(std::string word)
        {
          if (!word.empty() && (word[0] == '+' || word[0] == '-'))
            word.erase(0, 1);
          for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          return word == "nan" || word == "inf" || word == "infinity";
        }

        // What is wrong with word as a number of type; "" where it is one.
        std::string wordProblem(const std::string& word, itk::IOComponentEnum type, TextNumbers numbers)
        {
          const std::string typeName = itk::ImageIOBase::GetComponentTypeAsString(type);
          // The scan keeps at most one character more than the limit, so this also catches a word
          // it has cut.
          if (word.size() > textMaximumWordLength)
            return "is too long for a number";
          const char* begin = word.c_str();
          const char* end = begin + word.size();
          if (isWholeType(type))
          {
            long double lowest = 0;
            long double highest = 0;
            if (!wholeRange(type, lowest, highest))
              return "cannot be read as the type " + typeName;
            const bool negative = *begin == '-';
            const char* digits = (*begin == '-' || *begin == '+') ? begin + 1 : begin;
            if (!isDigits(digits, end))
              return "is no whole number (the type is " + typeName + ")";
            // The digits are parsed without their sign into 64 unsigned bits, which hold the
            // largest unsigned value as well as the size of the lowest signed one. For CHAR,
            // "-128" gives 128, then -128, and passes; "-129" is refused.
            std::uint64_t magnitude = 0;
            const auto parsed = std::from_chars(digits, end, magnitude);
            const long double value =
              negative ? -static_cast<long double>(magnitude) : static_cast<long double>(magnitude);
            // from_chars reports digits that need more than 64 bits; the comparison catches the
            // narrower types, so "300" as UCHAR is refused and not wrapped to 44.
            if (parsed.ec != std::errc() || value < lowest || value > highest)
              return "lies beyond the range of the type " + typeName;
            // Above 2^53 a double no longer holds every whole number: 9007199254740992 passes,
            // 9007199254740993 would be rounded and is refused, as is everything larger.
            if (numbers == TextNumbers::DecimalThroughDouble && magnitude > (std::uint64_t{ 1 } << 53))
              return "is beyond what the reader reads exactly (it reads numbers as double)";
            return "";
          }
          // Has to come before isDecimal, which refuses these words; in the other modes they end
          // there as no number.
          if (numbers == TextNumbers::DecimalOrNonFinite && isNonFinite(word))
            return "";
          if (!isDecimal(word))
            return "is no number";
          // from_chars accepts a leading minus but no plus, so the plus is skipped.
          const char* digits = *begin == '+' ? begin + 1 : begin;
          std::from_chars_result parsed{};
          // Parsed in the component's own type so that its own range applies: "1e39" fits a double
          // but is refused as FLOAT.
          if (type == itk::IOComponentEnum::FLOAT)
          {
            float value = 0;
            parsed = std::from_chars(digits, end, value);
          }
          else
          {
            double value = 0;
            parsed = std::from_chars(digits, end, value);
          }
          if (parsed.ec != std::errc() || parsed.ptr != end)
            return "lies beyond the range of the type " + typeName;
          return "";
        }
      } // namespace

      // Splits the data from offset on into words at whitespace and tests each with wordProblem
      // until the header's count is reached; the first bad word or a shortfall is refused.
      void checkTextValues(const std::string& filePath, const std::string& dataPath, std::uint64_t offset,
                           std::uint64_t values, itk::IOComponentEnum type, TextNumbers numbers)
      {
        // These outlive one call of the scan's callback, so a number split between two blocks is
        // joined: "12" at the end of one and "34" at the start of the next are 1234.
        std::string word;
        std::uint64_t wordStart = 0;
        std::uint64_t position = offset;
        // Does nothing on an empty word, so runs of whitespace add no values. The count is passed
        // in because the scan's counter and the final found both use it.
        const auto endWord = [&](std::uint64_t& counted) {
          if (word.empty())
            return;
          const std::string problem = wordProblem(word, type, numbers);
          if (!problem.empty())
          {
            std::ostringstream text;
            text << "The text image data" << inDataFile(filePath, dataPath) << " holds \""
                 << word.substr(0, 32) << (word.size() > 32 ? "..." : "") << "\" as value " << counted + 1
                 << " (at byte " << wordStart << "), which " << problem << ".";
            refuse(text.str());
          }
          ++counted;
          word.clear();
        };
        std::uint64_t found =
          scanData(dataPath, offset, values, [&](const char* block, std::size_t size, std::uint64_t& counted) {
            // Stops at the header's count, so later words are not tested. The position advances
            // with i, also on continue, and stays a byte offset in the file.
            for (std::size_t i = 0; i < size && counted < values; ++i, ++position)
            {
              // Whitespace is the only separator: "1,2" stays one word and is refused.
              if (std::isspace(static_cast<unsigned char>(block[i])) != 0)
              {
                endWord(counted);
                continue;
              }
              if (word.empty())
                wordStart = position;
              // Bounds the memory for data without whitespace: one character beyond the limit is
              // kept, enough for wordProblem to see the excess.
              if (word.size() <= textMaximumWordLength)
                word.push_back(block[i]);
            }
          });
        // A last number at the end of the file.
        if (found < values)
          endWord(found);
        // Tested again, as the word just ended may have completed the count. With three values
        // claimed and "1 2" in the file, the scan counts one, the last word makes two, and one is
        // missing.
        if (found < values)
        {
          std::ostringstream problem;
          problem << "The header claims " << values << " values of text image data, the file"
                  << inDataFile(filePath, dataPath) << " holds " << found << " (" << values - found
                  << " are missing).";
          refuse(problem.str());
        }
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
