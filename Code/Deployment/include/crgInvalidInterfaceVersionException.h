#ifndef CRG_INVALID_INTERFACE_VERSION_EXCEPTION_H
#define CRG_INVALID_INTERFACE_VERSION_EXCEPTION_H

#include "crgDeploymentException.h"

namespace crg
{
  namespace deployment
  {
    /** The library's interface major version differs from the host's. */
    class InvalidInterfaceVersionException : public DeploymentException
    {
      crgExceptionClassBodyMacro(InvalidInterfaceVersionException, DeploymentException)
    };
  }
}

#endif
