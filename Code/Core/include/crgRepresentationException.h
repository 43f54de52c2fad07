#ifndef CRG_REPRESENTATION_EXCEPTION_H
#define CRG_REPRESENTATION_EXCEPTION_H

#include "crgExceptionObject.h"

namespace crg
{
  namespace core
  {
    /** A field representation that cannot be used. */
    class RepresentationException : public ExceptionObject
    {
      crgExceptionClassBodyMacro(RepresentationException, ExceptionObject)
    };

    std::ostream& operator<<(std::ostream& os, const RepresentationException& e);
  } // namespace core
} // namespace crg

#endif
