#ifndef CRG_SERVICE_REPOSITORY_POLICIES_H
#define CRG_SERVICE_REPOSITORY_POLICIES_H

// The locking policies of the provider stacks.
#include "crgFastLockedThreadingPolicy.h"
#include "crgFastLockedThreadingStaticPolicy.h"
#include "crgFastMutexLockSentinel.h"

#endif
