#ifndef CRG_EXCEPTION_DESCRIPTION_H
#define CRG_EXCEPTION_DESCRIPTION_H

#include "crgExceptionObject.h"

#include <functional>
#include <string>

namespace crg
{
  namespace testing
  {
    /** The description of the framework exception the call throws, or "<no exception>". */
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
