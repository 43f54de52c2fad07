#ifndef VREX_LOG_BACKEND_REGISTRY_H
#define VREX_LOG_BACKEND_REGISTRY_H

#include "vrexLogBackendBase.h"
#include "vrexLogExports.h"
#include "vrexLogMessage.h"

// The process-wide list of log back ends. All functions may be called from any
// thread; they share one lock, which DistributeToBackends also holds while it
// calls the back ends. Consequently, once UnregisterBackend has returned, the
// back end is not called any more and its owner may delete it; and a back end
// must not wait, inside ProcessMessage, for another thread that logs.
//
// While no back end is registered, the registry installs a console back end of
// its own when a message is distributed, and deletes it at the first later
// distribution that finds two or more back ends registered.

namespace vrex
{
  /** Appends the back end (duplicates allowed; null is ignored). Not owned. */
  VREXLOG_EXPORT void RegisterBackend(LogBackendBase* backend);

  /** Removes every occurrence of the back end; it is not deleted. */
  VREXLOG_EXPORT void UnregisterBackend(LogBackendBase* backend);

  /** Removes trailing blanks and control characters 0x09..0x0D from the text
   *  (in the caller's record), maintains the automatic console back end and
   *  hands the record to every registered back end whose kind is enabled. */
  VREXLOG_EXPORT void DistributeToBackends(LogMessage& message);

  VREXLOG_EXPORT bool IsBackendEnabled(LogBackendBase::OutputType type);
  VREXLOG_EXPORT void EnableBackends(LogBackendBase::OutputType type);
  VREXLOG_EXPORT void DisableBackends(LogBackendBase::OutputType type);
}

#endif
