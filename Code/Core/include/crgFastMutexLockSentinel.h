#ifndef CRG_FAST_MUTEX_LOCK_SENTINEL_H
#define CRG_FAST_MUTEX_LOCK_SENTINEL_H

#include <mutex>

namespace crg
{
  namespace core
  {
    namespace services
    {
      /** Scope guard armed by a threading policy: holds the policy's mutex from
       * arming until destruction. An unarmed sentinel unlocks nothing. Armed at
       * most once.
       */
      class FastMutexLockSentinel
      {
      public:
        FastMutexLockSentinel() = default;
        ~FastMutexLockSentinel()
        {
          if (_pMutex != nullptr)
          {
            _pMutex->unlock();
          }
        }

        /** Stores the mutex, then locks it. */
        void initializeSentinel(std::mutex* pMutex)
        {
          _pMutex = pMutex;
          if (_pMutex != nullptr)
          {
            _pMutex->lock();
          }
        }

        FastMutexLockSentinel(const FastMutexLockSentinel&) = delete;
        FastMutexLockSentinel& operator=(const FastMutexLockSentinel&) = delete;

      private:
        std::mutex* _pMutex = nullptr;
      };
    } // namespace services
  } // namespace core
} // namespace crg

#endif
