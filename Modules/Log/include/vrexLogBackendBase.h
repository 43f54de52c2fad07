#ifndef VREX_LOG_BACKEND_BASE_H
#define VREX_LOG_BACKEND_BASE_H

#include "vrexLogExports.h"
#include "vrexLogMessage.h"

#include <cstdint>

namespace vrex
{
  /** Interface of a log back end. ProcessMessage is called in the thread that
   *  logs, while the back-end registry is locked (see vrexLogBackendRegistry.h). */
  class VREXLOG_EXPORT LogBackendBase
  {
  public:
    /** Kind of a back end; the console back end is 0, other values are free for
     *  other back ends (cast them from the integer). Kinds can be disabled. */
    enum OutputType : std::int32_t
    {
      Console = 0
    };

    virtual ~LogBackendBase();

    /** Consumes one record; must not throw. */
    virtual void ProcessMessage(const LogMessage& message) = 0;

    virtual OutputType GetOutputType() const = 0;
  };
}

#endif
