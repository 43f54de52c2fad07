/*
 * Checks a printf-style file name pattern before it is used to number a series, and words the
 * error for a rejected one. The check is a single left-to-right scan that steps over literal text
 * and %%, parses every other directive piece by piece and counts the integer conversions.
 */
#include "crgNumericSeriesPattern.h"

#include <cctype>
#include <cstring>

namespace crg
{
  namespace io
  {
    namespace
    {
      bool isDigit(char c)
      {
        // std::isdigit is undefined for negative values other than EOF, which a plain char can
        // hold for non-ASCII bytes, hence the cast.
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      }
    } // namespace

    bool isValidNumericSeriesPattern(const std::string& pattern)
    {
      // A formatter stops at an embedded NUL; what the check saw would not be what is formatted.
      if (pattern.find('\0') != std::string::npos)
      {
        return false;
      }
      unsigned int integerConversions = 0;
      const std::size_t n = pattern.size();
      std::size_t i = 0;
      while (i < n)
      {
        if (pattern[i] != '%')
        {
          ++i;
          continue;
        }
        ++i;
        if (i < n && pattern[i] == '%')
        {
          ++i;
          continue;
        }
        // flags
        while (i < n && std::strchr("-+ #0'", pattern[i]) != nullptr && pattern[i] != '\0')
        {
          ++i;
        }
        // width: decimal only; "*" would consume an argument the formatter is not given
        while (i < n && isDigit(pattern[i]))
        {
          ++i;
        }
        if (i < n && pattern[i] == '.')
        {
          ++i;
          while (i < n && isDigit(pattern[i]))
          {
            ++i;
          }
        }
        // length modifiers
        if (i + 1 < n && ((pattern[i] == 'h' && pattern[i + 1] == 'h') || (pattern[i] == 'l' && pattern[i + 1] == 'l')))
        {
          i += 2;
        }
        else if (i < n && std::strchr("hljzt", pattern[i]) != nullptr && pattern[i] != '\0')
        {
          ++i;
        }
        // A directive cut off by the end of the pattern fails here, as do "%s" and "%5%", whose
        // width rules out the escape above.
        if (i >= n || std::strchr("diuoxX", pattern[i]) == nullptr || pattern[i] == '\0')
        {
          return false;
        }
        ++i;
        ++integerConversions;
      }
      // "img%%_%03d" gives 1 and passes; "img" gives 0 and "%d_%d" gives 2, so both fail.
      return integerConversions == 1;
    }

    std::string invalidNumericSeriesPatternMessage(const std::string& pattern)
    {
      return "Image reader is not correctly configured. Invalid numeric series pattern: the pattern must "
             "contain exactly one integer conversion (for example %03d) and no other % directive than %%. "
             "Pattern: " +
             pattern;
    }
  } // namespace io
} // namespace crg
