#ifndef CRG_MAPPING_EXCEPTION_H
#define CRG_MAPPING_EXCEPTION_H

#include "crgRegistrationException.h"

namespace crg
{
  namespace core
  {
    /** Failure while mapping data through a registration. */
    class MappingException : public RegistrationException
    {
      crgExceptionClassBodyMacro(MappingException, RegistrationException)
    };

    std::ostream& operator<<(std::ostream& os, const MappingException& e);
  } // namespace core
} // namespace crg

#endif
