#ifndef CRG_INVALID_DLL_EXCEPTION_H
#define CRG_INVALID_DLL_EXCEPTION_H

#include "crgDeploymentException.h"

namespace crg
{
  namespace deployment
  {
    /** The library file is missing, not a shared library, cannot be loaded or closed, or a record's library handle is null. */
    class InvalidDLLException : public DeploymentException
    {
      crgExceptionClassBodyMacro(InvalidDLLException, DeploymentException)
    };
  }
}

#endif
