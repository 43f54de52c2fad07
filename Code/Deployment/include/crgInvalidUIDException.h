/*
 * Defines the exception thrown during opening when a library's UID entry point leaves the UID
 * pointer null.
 */
#ifndef CRG_INVALID_UID_EXCEPTION_H
#define CRG_INVALID_UID_EXCEPTION_H

#include "crgDeploymentException.h"

namespace crg
{
  namespace deployment
  {
    /** The library gives no algorithm UID. */
    class InvalidUIDException : public DeploymentException
    {
      crgExceptionClassBodyMacro(InvalidUIDException, DeploymentException)
    };
  }
}

#endif
