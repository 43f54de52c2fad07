#ifndef CRG_SD_TEST_HELPERS_H
#define CRG_SD_TEST_HELPERS_H

#include "crgExceptionObject.h"
#include "crgTestHelpers.h"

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
  } // namespace testing
} // namespace crg

#endif
