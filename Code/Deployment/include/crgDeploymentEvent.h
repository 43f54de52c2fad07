#ifndef CRG_DEPLOYMENT_EVENT_H
#define CRG_DEPLOYMENT_EVENT_H

#include "crgEventObject.h"

namespace crg
{
  namespace events
  {
    /** Common base of the events of algorithm library scans. */
    crgEventMacro(DeploymentEvent, ::crg::core::EventObject);
  }
}

#endif
