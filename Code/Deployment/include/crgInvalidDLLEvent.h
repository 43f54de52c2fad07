#ifndef CRG_INVALID_DLL_EVENT_H
#define CRG_INVALID_DLL_EVENT_H

#include "crgDeploymentEvent.h"

namespace crg
{
  namespace events
  {
    /** A scan met a candidate library that cannot be used, or a search
     * location that does not exist. Null data pointer; the comment gives the
     * reason. */
    crgEventMacro(InvalidDLLEvent, DeploymentEvent);
  }
}

#endif
