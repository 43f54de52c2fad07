/*
 * Checks that a sentinel ties a mutex to a scope. A default-constructed sentinel holds nothing;
 * once armed with a mutex, directly or through a policy, it unlocks on destruction, also during an
 * exception. The static policy shares one mutex between its users, while the other policy gives
 * each object its own.
 */
#include "crgServiceRepositoryPolicies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace crg::core::services;

TEST(FastMutexLockSentinel, UnarmedSentinelUnlocksNothing)
{
  std::mutex mutex;
  mutex.lock();
  {
    FastMutexLockSentinel sentinel;
  }
  // Still held by this thread: a second owner cannot take it.
  EXPECT_FALSE(mutex.try_lock());
  mutex.unlock();
}

TEST(FastMutexLockSentinel, ArmedSentinelHoldsUntilDestruction)
{
  std::mutex mutex;
  {
    FastMutexLockSentinel sentinel;
    sentinel.initializeSentinel(&mutex);
    EXPECT_FALSE(mutex.try_lock());
  }
  EXPECT_TRUE(mutex.try_lock());
  mutex.unlock();
}

TEST(FastLockedThreadingStaticPolicy, ExceptionInsideALookUpReleasesTheMutex)
{
  const auto lookUp = []() {
    FastMutexLockSentinel sentinel;
    FastLockedThreadingStaticPolicy::activateSentinel(sentinel);
    throw std::runtime_error("provider failed");
  };
  EXPECT_THROW(lookUp(), std::runtime_error);
  EXPECT_TRUE(FastLockedThreadingStaticPolicy::_mutex.try_lock());
  // The successful try_lock above took the mutex, and later tests would block if it were kept.
  FastLockedThreadingStaticPolicy::unlock();
}

TEST(FastLockedThreadingPolicy, EachObjectHasItsOwnMutex)
{
  FastLockedThreadingPolicy first;
  FastLockedThreadingPolicy second;
  first.lock();
  {
    FastMutexLockSentinel sentinel;
    second.activateSentinel(sentinel); // does not block: another mutex
  }
  first.unlock();
}

TEST(FastLockedThreadingStaticPolicy, SerialisesThreads)
{
  // Unprotected increments under the static policy never lose an update.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
  {
    threads.emplace_back([&counter]() {
      for (int i = 0; i < 10000; ++i)
      {
        // Created anew in each round, so the mutex is released after every increment and the
        // threads can alternate.
        FastMutexLockSentinel sentinel;
        FastLockedThreadingStaticPolicy::activateSentinel(sentinel);
        counter = counter + 1;
      }
    });
  }
  for (auto& thread : threads)
  {
    // The counter may be read without the lock only after all threads have ended.
    thread.join();
  }
  EXPECT_EQ(40000, counter);
}
