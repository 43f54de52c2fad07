/*
 * Converts numbers and table indices between their text form and their binary form for the XML
 * streaming code. numberToText and readNumber form a pair: text written by the first, including
 * the texts for non-finite values, is meant to be accepted by the second. readIndex is stricter,
 * taking plain decimal digits below a given bound. Unusable input ends in an SDStreamingException
 * whose message starts with the context passed in by the caller.
 */
#include "crgSDITKStreamingHelper.h"

#include "crgConvert.h"
#include "crgSDStreamingException.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace crg
{
  namespace structuredData
  {
    namespace streaming
    {
      namespace
      {
        // Narrows the half-open range [begin, end) from both sides: " 12 " ends with begin 1 and
        // end 3, giving "12". Text of nothing but whitespace makes both meet and gives an empty
        // string.
        std::string trimmed(const std::string& text)
        {
          // The cast is needed because std::isspace is undefined for negative values, which a
          // plain char can hold for bytes from 0x80 up.
          const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
          std::string::size_type begin = 0;
          std::string::size_type end = text.size();
          while (begin < end && isSpace(text[begin]))
          {
            ++begin;
          }
          while (end > begin && isSpace(text[end - 1]))
          {
            --end;
          }
          return text.substr(begin, end - begin);
        }

        std::string lowerCase(std::string text)
        {
          for (char& c : text)
          {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          }
          return text;
        }
      } // namespace

      // For the largest double, ten digits give 1.797693135e+308, which is above the range, so the
      // text is written again with 17 digits. NaN and infinities skip this check.
      std::string numberToText(double value)
      {
        std::string text = ::crg::core::convert::toStr(value, 10);
        // Within about 5e-10 of the largest double, ten digits round beyond
        // double's range and would not read back; such values get every digit.
        if (std::isfinite(value) && !std::isfinite(::crg::core::convert::toDouble(text)))
        {
          text = ::crg::core::convert::toStr(value, std::numeric_limits<double>::max_digits10);
        }
        return text;
      }

      // Tries the general conversion first and falls back to the special names, compared without
      // regard to case or surrounding whitespace, so " -INF " gives negative infinity.
      double readNumber(const Element& element, const std::string& context)
      {
        const std::string& text = element.getValue();
        double value = 0.0;
        if (::crg::core::convert::tryToValueGeneric(text, value))
        {
          return value;
        }
        // Stream extraction does not read the texts written for non-finite
        // values; accept exactly those so that every written value reads back.
        const std::string lower = lowerCase(trimmed(text));
        // The sign of a NaN is dropped: both spellings give the same quiet NaN.
        if (lower == "nan" || lower == "-nan")
        {
          return std::numeric_limits<double>::quiet_NaN();
        }
        if (lower == "inf")
        {
          return std::numeric_limits<double>::infinity();
        }
        if (lower == "-inf")
        {
          return -std::numeric_limits<double>::infinity();
        }
        crgGenericExceptionMacro(::crg::core::SDStreamingException,
                                 << "Error: " << context << ". Reason: value is not a number. Value: \"" << text
                                 << "\"");
      }

      // Returns an index in the range 0 to bound - 1. With bound 3, " 02 " gives 2 while "3" is
      // refused; a bound of 0 refuses every index.
      unsigned int readIndex(const Element& element, const std::string& attributeName, unsigned int bound,
                             const std::string& context)
      {
        const std::string& raw = element.getAttribute(attributeName);
        const std::string text = trimmed(raw);
        // Nine digits give at most 999999999, so neither std::stoul nor the cast to a 32-bit
        // unsigned int can overflow. Leading zeros count towards the nine.
        bool valid = !text.empty() && text.size() <= 9;
        for (char c : text)
        {
          // Checking each character also keeps out signs, which std::stoul would accept: "-1"
          // would otherwise wrap to a huge value.
          valid = valid && c >= '0' && c <= '9';
        }
        if (!valid)
        {
          crgGenericExceptionMacro(::crg::core::SDStreamingException,
                                   << "Error: " << context << ". Reason: " << attributeName
                                   << " is not an unsigned index. " << attributeName << ": \"" << raw << "\"");
        }
        const unsigned long index = std::stoul(text);
        if (index >= bound)
        {
          crgGenericExceptionMacro(::crg::core::SDStreamingException,
                                   << "Error: " << context << ". Reason: " << attributeName
                                   << " index out of range. " << attributeName << ": " << index
                                   << "; number of " << (attributeName == "Column" ? "columns" : "rows")
                                   << ": " << bound);
        }
        return static_cast<unsigned int>(index);
      }

      void throwDuplicateIndex(const std::string& context, const std::string& indexText)
      {
        crgGenericExceptionMacro(::crg::core::SDStreamingException,
                                 << "Error: " << context << ". Reason: element named more than once. "
                                 << indexText);
      }
    } // namespace streaming
  } // namespace structuredData
} // namespace crg
