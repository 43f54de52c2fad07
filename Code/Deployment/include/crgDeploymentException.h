#ifndef CRG_DEPLOYMENT_EXCEPTION_H
#define CRG_DEPLOYMENT_EXCEPTION_H

#include "crgExceptionObject.h"

namespace crg
{
  namespace deployment
  {
    /** Common base of the failures of opening or using an algorithm library. */
    class DeploymentException : public ::crg::core::ExceptionObject
    {
      crgExceptionClassBodyMacro(DeploymentException, ::crg::core::ExceptionObject)
    };
  }
}

#endif
