#ifndef CRG_FAST_LOCKED_THREADING_STATIC_POLICY_H
#define CRG_FAST_LOCKED_THREADING_STATIC_POLICY_H

#include "crgFastMutexLockSentinel.h"

#include <mutex>

namespace crg
{
  namespace core
  {
    namespace services
    {
      /** Threading policy of the static provider stacks: one process-wide mutex,
       * defined once in the core library, serialises the look-ups of all of
       * them. Lock order: this mutex first, then a stack's own. */
      class FastLockedThreadingStaticPolicy
      {
      public:
        FastLockedThreadingStaticPolicy() = default;
        ~FastLockedThreadingStaticPolicy() = default;

        static void lock() { _mutex.lock(); }
        static void unlock() { _mutex.unlock(); }

        /** Arms the sentinel with the process-wide mutex (which locks it). */
        static void activateSentinel(FastMutexLockSentinel& sentinel) { sentinel.initializeSentinel(&_mutex); }

        static std::mutex _mutex;
      };
    } // namespace services
  } // namespace core
} // namespace crg

#endif
