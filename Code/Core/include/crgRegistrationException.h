#ifndef CRG_REGISTRATION_EXCEPTION_H
#define CRG_REGISTRATION_EXCEPTION_H

#include "crgExceptionObject.h"

namespace crg
{
  namespace core
  {
    /** Failure of a registration as a whole. */
    class RegistrationException : public ExceptionObject
    {
      crgExceptionClassBodyMacro(RegistrationException, ExceptionObject)
    };

    std::ostream& operator<<(std::ostream& os, const RegistrationException& e);
  } // namespace core
} // namespace crg

#endif
