#ifndef CRG_SERVICE_EXCEPTION_H
#define CRG_SERVICE_EXCEPTION_H

#include "crgExceptionObject.h"

namespace crg
{
  namespace core
  {
    /** Failure of a provider stack or of one of its providers. */
    class ServiceException : public ExceptionObject
    {
      crgExceptionClassBodyMacro(ServiceException, ExceptionObject)
    };

    std::ostream& operator<<(std::ostream& os, const ServiceException& e);
  } // namespace core
} // namespace crg

#endif
