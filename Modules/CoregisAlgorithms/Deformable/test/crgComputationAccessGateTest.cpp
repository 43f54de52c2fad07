// The gate between a computing worker thread and the threads that look at its state.

#include "crgComputationAccessGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using crg::algorithm::ComputationAccessGate;

namespace
{
  /** Waits (bounded) until the condition holds. */
  template <class TCondition>
  bool eventually(TCondition condition)
  {
    for (int i = 0; i < 2000; ++i)
    {
      if (condition())
      {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
  }
} // namespace

TEST(ComputationAccessGate, ReadersRunAtOnceWhileNoComputationRuns)
{
  ComputationAccessGate gate;
  EXPECT_FALSE(gate.isHeldByCurrentThread());
  EXPECT_EQ(gate.runExclusively([] { return 42; }), 42);
  // Outside a computation releaseDuring just runs its function.
  bool ran = false;
  gate.releaseDuring([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(ComputationAccessGate, ReadersWaitForTheWorkerToOpenTheGate)
{
  ComputationAccessGate gate;
  // The worker's state: written only while it holds the gate.
  int state = 0;
  std::atomic<bool> readerStarted{false};
  std::atomic<bool> readerDone{false};
  std::vector<int> seen;

  {
    ComputationAccessGate::ComputationScope computation(gate);
    EXPECT_TRUE(gate.isHeldByCurrentThread());
    // In its own scope the worker reads directly, and nested scopes change nothing.
    EXPECT_EQ(gate.runExclusively([&] { return state; }), 0);
    {
      ComputationAccessGate::ComputationScope nested(gate);
      EXPECT_TRUE(gate.isHeldByCurrentThread());
    }
    EXPECT_TRUE(gate.isHeldByCurrentThread());

    std::thread reader([&] {
      readerStarted = true;
      gate.runExclusively([&] { seen.push_back(state); });
      readerDone = true;
    });
    ASSERT_TRUE(eventually([&] { return readerStarted.load(); }));
    // Time for the reader to queue up at the gate.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The worker goes on computing; the reader must not get in.
    for (int step = 1; step <= 5; ++step)
    {
      state = step;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(readerDone.load());
    EXPECT_TRUE(seen.empty());
    state = 100;
    // At its progress point the worker lets the waiting reader pass before it goes on.
    gate.releaseDuring([] {});
    EXPECT_TRUE(gate.isHeldByCurrentThread());
    EXPECT_EQ(seen.size(), 1u);
    state = 200;
    reader.join();
  }
  EXPECT_FALSE(gate.isHeldByCurrentThread());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], 100);
}

TEST(ComputationAccessGate, WorkerThreadCodeRunWhileOpenUsesTheGateLikeAnyReader)
{
  // An observer called during releaseDuring in the worker thread (the gate open) may itself read
  // through the gate and may wait for another reader thread without a deadlock.
  ComputationAccessGate gate;
  int answer = 0;
  ComputationAccessGate::ComputationScope computation(gate);
  gate.releaseDuring([&] {
    EXPECT_FALSE(gate.isHeldByCurrentThread());
    std::thread other([&] { answer = gate.runExclusively([] { return 7; }); });
    other.join();
    answer += gate.runExclusively([] { return 1; });
  });
  EXPECT_EQ(answer, 8);
  EXPECT_TRUE(gate.isHeldByCurrentThread());
}

TEST(ComputationAccessGate, ExceptionsLeaveTheGateConsistent)
{
  ComputationAccessGate gate;
  EXPECT_THROW(gate.runExclusively([]() -> int { throw std::runtime_error("reader"); }), std::runtime_error);
  EXPECT_EQ(gate.runExclusively([] { return 1; }), 1);

  try
  {
    ComputationAccessGate::ComputationScope computation(gate);
    EXPECT_THROW(gate.releaseDuring([] { throw std::runtime_error("observer"); }), std::runtime_error);
    // Closed again after the failing observer.
    EXPECT_TRUE(gate.isHeldByCurrentThread());
    throw std::runtime_error("computation");
  }
  catch (const std::runtime_error&)
  {
  }
  EXPECT_FALSE(gate.isHeldByCurrentThread());
  std::thread reader([&] { EXPECT_EQ(gate.runExclusively([] { return 2; }), 2); });
  reader.join();
}

TEST(ComputationAccessGate, ManyReadersAllPassAtOneOpening)
{
  ComputationAccessGate gate;
  std::atomic<int> passed{0};
  std::vector<std::thread> readers;
  {
    ComputationAccessGate::ComputationScope computation(gate);
    for (int i = 0; i < 4; ++i)
    {
      readers.emplace_back([&] { gate.runExclusively([&] { ++passed; }); });
    }
    // Give them time to queue up, then open once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(passed.load(), 0);
    gate.releaseDuring([] {});
    EXPECT_EQ(passed.load(), 4);
  }
  for (auto& reader : readers)
  {
    reader.join();
  }
}
