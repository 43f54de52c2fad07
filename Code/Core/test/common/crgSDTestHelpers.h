#ifndef CRG_SD_TEST_HELPERS_H
#define CRG_SD_TEST_HELPERS_H

#include "crgExceptionObject.h"

#include <fstream>
#include <functional>
#include <string>

namespace crg
{
  namespace testing
  {
    /** The description of the framework exception the call throws, or
     * "<no exception>". */
    inline std::string descriptionOf(const std::function<void()>& call)
    {
      try
      {
        call();
      }
      catch (const ::crg::core::ExceptionObject& e)
      {
        return e.GetDescription();
      }
      return "<no exception>";
    }

    inline bool startsWith(const std::string& text, const std::string& prefix)
    {
      return text.compare(0, prefix.size(), prefix) == 0;
    }

    inline bool endsWith(const std::string& text, const std::string& suffix)
    {
      return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    inline void writeTextFile(const std::string& path, const std::string& text)
    {
      std::ofstream file(path, std::ios::binary);
      file << text;
    }
  } // namespace testing
} // namespace crg

#endif
