#ifndef CRG_OUT_OF_RANGE_EXCEPTION_H
#define CRG_OUT_OF_RANGE_EXCEPTION_H

#include "crgExceptionObject.h"

namespace crg
{
  namespace core
  {
    /** A structured-data child index outside the children. */
    class OutOfRangeException : public ExceptionObject
    {
      crgExceptionClassBodyMacro(OutOfRangeException, ExceptionObject)
    };

    std::ostream& operator<<(std::ostream& os, const OutOfRangeException& e);
  } // namespace core
} // namespace crg

#endif
