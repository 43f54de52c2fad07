#ifndef CRG_FAST_LOCKED_THREADING_POLICY_H
#define CRG_FAST_LOCKED_THREADING_POLICY_H

#include "crgFastMutexLockSentinel.h"

#include <mutex>

namespace crg
{
  namespace core
  {
    namespace services
    {
      /** Threading policy with one (non-recursive) mutex per policy object; a
       * provider stack embeds it to guard its own provider list. */
      class FastLockedThreadingPolicy
      {
      public:
        FastLockedThreadingPolicy() = default;
        ~FastLockedThreadingPolicy() = default;

        void lock() const { _mutex.lock(); }
        void unlock() const { _mutex.unlock(); }

        /** Arms the sentinel with this policy's mutex (which locks it). */
        void activateSentinel(FastMutexLockSentinel& sentinel) const { sentinel.initializeSentinel(&_mutex); }

        FastLockedThreadingPolicy(const FastLockedThreadingPolicy&) = delete;
        FastLockedThreadingPolicy& operator=(const FastLockedThreadingPolicy&) = delete;

      private:
        mutable std::mutex _mutex;
      };
    } // namespace services
  } // namespace core
} // namespace crg

#endif
