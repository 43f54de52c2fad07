/*
 * Defines the exception getRegistrationAlgorithm throws when a library's instance entry point
 * leaves the algorithm pointer null.
 */
#ifndef CRG_INVALID_ALGORITHM_EXCEPTION_H
#define CRG_INVALID_ALGORITHM_EXCEPTION_H

#include "crgDeploymentException.h"

namespace crg
{
  namespace deployment
  {
    /** The library gives no algorithm instance. */
    class InvalidAlgorithmException : public DeploymentException
    {
      crgExceptionClassBodyMacro(InvalidAlgorithmException, DeploymentException)
    };
  }
}

#endif
