#ifndef CRG_EXTERNAL_PROCESS_EVENTS_H
#define CRG_EXTERNAL_PROCESS_EVENTS_H

#include "crgEventObject.h"

namespace crg
{
  namespace events
  {
    /** Output of an external process; the comment holds one chunk of the
     * text as the pipe delivered it (not necessarily whole lines); the data
     * pointer is null. */
    crgEventMacro(ExternalProcessOutputEvent, ::crg::core::EventObject);

    /** A chunk the external process wrote to its standard output. */
    crgEventMacro(ExternalProcessStdOutEvent, ExternalProcessOutputEvent);

    /** A chunk the external process wrote to its standard error. */
    crgEventMacro(ExternalProcessStdErrEvent, ExternalProcessOutputEvent);
  } // namespace events
} // namespace crg

#endif
