#ifndef CRG_VALID_DLL_EVENT_H
#define CRG_VALID_DLL_EVENT_H

#include "crgDeploymentEvent.h"

namespace crg
{
  namespace events
  {
    /** A scan found a valid algorithm library. The data pointer is the
     * library's crg::deployment::DLLInfo (no reference taken: valid while the
     * browser keeps the record); the comment is "Valid DLL: " and the path. */
    crgEventMacro(ValidDLLEvent, DeploymentEvent);
  }
}

#endif
