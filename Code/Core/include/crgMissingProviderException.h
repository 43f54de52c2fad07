#ifndef CRG_MISSING_PROVIDER_EXCEPTION_H
#define CRG_MISSING_PROVIDER_EXCEPTION_H

#include "crgServiceException.h"

namespace crg
{
  namespace core
  {
    /** No provider of a stack accepts a request. */
    class MissingProviderException : public ServiceException
    {
      crgExceptionClassBodyMacro(MissingProviderException, ServiceException)
    };

    std::ostream& operator<<(std::ostream& os, const MissingProviderException& e);
  } // namespace core
} // namespace crg

#endif
