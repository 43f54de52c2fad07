#ifndef CRG_TASK_BATCH_EVENT_H
#define CRG_TASK_BATCH_EVENT_H

#include "crgEventObject.h"

namespace crg
{
  namespace events
  {
    /** Progress of one task of a batch (for example one frame of a series);
     * the base of batch-task events. */
    crgEventMacro(TaskBatchEvent, ::crg::core::EventObject);
  } // namespace events
} // namespace crg

#endif
