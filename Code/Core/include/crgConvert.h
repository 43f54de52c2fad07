#ifndef CRG_CONVERT_H
#define CRG_CONVERT_H

#include <cctype>
#include <locale>
#include <sstream>
#include <string>

namespace crg
{
  namespace core
  {
    /** Numbers and booleans to and from text, as the framework writes them into
     * structured data. Every conversion uses the classic "C" locale, whatever
     * locale the application has set. Conversions from text never fail:
     * malformed text gives 0 (numbers) or true (booleans); the is... tests and
     * tryToValueGeneric are the means to check first.
     */
    namespace convert
    {
      /** General notation with the given precision; the decimal point is
       * always shown ("1.000000000" for 1 at precision 10). */
      std::string toStr(const double& value, int precision);
      std::string toStr(const float& value, int precision);
      /** "1" or "0". */
      std::string toStr(const bool& value);
      std::string toStr(const int& value);
      std::string toStr(const unsigned int& value);
      std::string toStr(const long& value);
      std::string toStr(const unsigned long& value);
      std::string toStr(const std::string& value);

      /** strtod of the text; the part that is no number is ignored. */
      double toDouble(const std::string& text);
      /** True when the text is not empty and forms one number to its end. */
      bool isADouble(const std::string& text);
      float toFloat(const std::string& text);
      unsigned int toUInt(const std::string& text);
      long toLong(const std::string& text);
      unsigned long toULong(const std::string& text);
      /** atoi of the text. */
      int toInt(const std::string& text);
      /** True only for the canonical decimal form of an int. */
      bool isAInt(const std::string& text);
      /** True only for the canonical decimal form of a long. */
      bool isALong(const std::string& text);
      /** False for exactly "0", "false", "FALSE" and "False", true otherwise. */
      bool toBool(const std::string& text);

      /** The whole content of a file. Throws crg::core::ExceptionObject when the
       * file cannot be opened (a missing file is no empty file) or reading it
       * fails. */
      std::string fileContentToStr(const std::string& filePath);

      /** The value read from the text with the stream operator of TValue
       * (classic locale); reading stops at the first character that does not
       * fit; a value-initialised TValue (0) when nothing could be read. */
      template <typename TValue>
      TValue toValueGeneric(const std::string& text)
      {
        std::istringstream stream(text);
        stream.imbue(std::locale::classic());
        TValue value{};
        stream >> value;
        if (stream.fail())
        {
          return TValue{};
        }
        return value;
      }

      /** Text is taken as it is. */
      template <>
      inline std::string toValueGeneric<std::string>(const std::string& text)
      {
        return text;
      }

      /** Reads the text like toValueGeneric, but succeeds only when the whole
       * text (apart from surrounding white space) forms the value; value is
       * left unchanged otherwise. */
      template <typename TValue>
      bool tryToValueGeneric(const std::string& text, TValue& value)
      {
        std::istringstream stream(text);
        stream.imbue(std::locale::classic());
        TValue result{};
        stream >> result;
        if (stream.fail())
        {
          return false;
        }
        stream >> std::ws;
        if (!stream.eof())
        {
          return false;
        }
        value = result;
        return true;
      }
    } // namespace convert
  } // namespace core
} // namespace crg

#endif
