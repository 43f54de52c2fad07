#ifndef CRG_MISSING_IDENTIFIER_EXCEPTION_H
#define CRG_MISSING_IDENTIFIER_EXCEPTION_H

#include "crgExceptionObject.h"

namespace crg
{
  namespace core
  {
    /** A requested structured-data attribute does not exist. */
    class MissingIdentifierException : public ExceptionObject
    {
      crgExceptionClassBodyMacro(MissingIdentifierException, ExceptionObject)
    };

    std::ostream& operator<<(std::ostream& os, const MissingIdentifierException& e);
  } // namespace core
} // namespace crg

#endif
