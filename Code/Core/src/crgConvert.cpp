#include "crgConvert.h"

#include "crgExceptionObject.h"

#include "itksys/SystemTools.hxx"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <vector>

#include <locale.h>

namespace crg
{
  namespace core
  {
    namespace convert
    {
      namespace
      {
        /** The "C" locale for strtod, so that a decimal comma locale set by an
         * application does not change how numbers are read. */
        locale_t classicCLocale()
        {
          // Created on first use and then kept for the life of the process; C++ makes the
          // initialisation of a function-local static thread-safe.
          static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
          return locale;
        }

        double strtodClassic(const char* text, char** end)
        {
          return strtod_l(text, end, classicCLocale());
        }

        template <typename TValue>
        std::string floatingToStr(const TValue& value, int precision)
        {
          std::ostringstream stream;
          stream.imbue(std::locale::classic());
          // With showpoint the precision counts significant digits and trailing zeros stay: 0.5 at
          // precision 3 becomes "0.500".
          stream << std::setprecision(precision) << std::showpoint << value;
          return stream.str();
        }

        template <typename TValue>
        std::string integralToStr(const TValue& value)
        {
          std::ostringstream stream;
          stream.imbue(std::locale::classic());
          stream << value;
          return stream.str();
        }
      } // namespace

      std::string toStr(const double& value, int precision)
      {
        return floatingToStr(value, precision);
      }

      std::string toStr(const float& value, int precision)
      {
        return floatingToStr(value, precision);
      }

      std::string toStr(const bool& value)
      {
        return value ? "1" : "0";
      }

      std::string toStr(const int& value)
      {
        return integralToStr(value);
      }

      std::string toStr(const unsigned int& value)
      {
        return integralToStr(value);
      }

      std::string toStr(const long& value)
      {
        return integralToStr(value);
      }

      std::string toStr(const unsigned long& value)
      {
        return integralToStr(value);
      }

      std::string toStr(const std::string& value)
      {
        return value;
      }

      double toDouble(const std::string& text)
      {
        // Text that does not start with a number gives 0, and anything after a number is ignored:
        // "1.5mm" gives 1.5.
        return strtodClassic(text.c_str(), nullptr);
      }

      bool isADouble(const std::string& text)
      {
        if (text.empty())
        {
          return false;
        }
        char* end = nullptr;
        strtodClassic(text.c_str(), &end);
        // The whole text has to be consumed: "1.5" passes, "1.5mm" stops at the first m, and "abc"
        // leaves end at the start.
        return end != text.c_str() && end == text.c_str() + text.size();
      }

      float toFloat(const std::string& text)
      {
        return toValueGeneric<float>(text);
      }

      unsigned int toUInt(const std::string& text)
      {
        return toValueGeneric<unsigned int>(text);
      }

      long toLong(const std::string& text)
      {
        return toValueGeneric<long>(text);
      }

      unsigned long toULong(const std::string& text)
      {
        return toValueGeneric<unsigned long>(text);
      }

      int toInt(const std::string& text)
      {
        return std::atoi(text.c_str());
      }

      bool isAInt(const std::string& text)
      {
        // Passes only text in the exact form toStr writes: "7" survives the round trip, but "007",
        // "+7", "7 " and an empty text come back as something else and fail.
        return toStr(toInt(text)) == text;
      }

      bool isALong(const std::string& text)
      {
        return toStr(toLong(text)) == text;
      }

      bool toBool(const std::string& text)
      {
        // Only these four spellings mean false; any other text is true, including "no" and an
        // empty string.
        return !(text == "0" || text == "false" || text == "FALSE" || text == "False");
      }

      std::string fileContentToStr(const std::string& filePath)
      {
        std::ifstream file;
        // A directory is never opened, so it ends in the same exception as a file that cannot be
        // opened.
        if (!itksys::SystemTools::FileIsDirectory(filePath))
        {
          file.open(filePath.c_str(), std::ios_base::in | std::ios_base::binary);
        }
        if (!file.is_open())
        {
          crgGenericDefaultExceptionMacro(<< "Cannot open specified file to read its content. File path: "
                                          << filePath);
        }

        std::string result;
        bool failed = false;
        try
        {
          const auto length = static_cast<std::size_t>(itksys::SystemTools::FileLength(filePath));
          std::vector<char> buffer(length);
          file.read(buffer.data(), static_cast<std::streamsize>(length));
          failed = file.bad();
          // Only the bytes really read are kept. A file that is shorter than the length asked for
          // sets the end-of-file state, not bad(), and so yields a shorter string.
          result.append(buffer.data(), static_cast<std::size_t>(file.gcount()));
        }
        catch (const std::exception&)
        {
          failed = true;
        }
        file.close();
        if (failed)
        {
          crgGenericDefaultExceptionMacro(<< "Error while reading file content into buffer. File path:" << filePath);
        }
        return result;
      }
    } // namespace convert
  } // namespace core
} // namespace crg
