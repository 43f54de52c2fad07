#ifndef CRG_SDSTREAMING_EXCEPTION_H
#define CRG_SDSTREAMING_EXCEPTION_H

#include "crgExceptionObject.h"

namespace crg
{
  namespace core
  {
    /** Structured data that cannot be streamed into or out of a value. */
    class SDStreamingException : public ExceptionObject
    {
      crgExceptionClassBodyMacro(SDStreamingException, ExceptionObject)
    };

    std::ostream& operator<<(std::ostream& os, const SDStreamingException& e);
  } // namespace core
} // namespace crg

#endif
