// A read's context (its cancellation, the clock of its time in helpers, its
// warning capture) is the thread's while its scopes last, nests and comes
// back, and reaches the threads the read starts through one mechanism: a
// look within a limit sees its read cancelled at once and stops, and a
// thread started for the read counts in the read's clock and stops with it.
#include "vrexReadCancellation.h"
#include "vrexReaderProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(vrexReadContext, ScopesSetTheirPartAndBringBackTheOneBefore)
{
  EXPECT_EQ(nullptr, vrex::ReadContext::Current().cancellation);
  vrex::ReadCancellation outer;
  vrex::ReadCancellation inner;
  vrex::detail::IsolatedRunClock clock;
  {
    const vrex::ReadCancellation::Scope outerScope(outer);
    const vrex::detail::IsolatedRunClock::Scope clockScope(clock);
    {
      const vrex::ReadCancellation::Scope innerScope(inner);
      EXPECT_EQ(&inner, vrex::ReadCancellation::Current());
      EXPECT_EQ(&clock, vrex::ReadContext::Current().runClock);
    }
    EXPECT_EQ(&outer, vrex::ReadCancellation::Current());
    EXPECT_EQ(&clock, vrex::ReadContext::Current().runClock);
    // A thread started for the read takes its context; another has none.
    const vrex::ReadContext carried = vrex::ReadContext::ForThread();
    std::async(std::launch::async, vrex::ReadContext::Within(carried, [&]() {
      EXPECT_EQ(&outer, vrex::ReadCancellation::Current());
      EXPECT_EQ(&clock, vrex::ReadContext::Current().runClock);
    })).get();
    std::async(std::launch::async, []() { EXPECT_EQ(nullptr, vrex::ReadCancellation::Current()); }).get();
  }
  EXPECT_EQ(nullptr, vrex::ReadCancellation::Current());
  EXPECT_EQ(nullptr, vrex::ReadContext::Current().runClock);
}

// A look that blocks until its read is cancelled (as a look at a mount that
// does not answer stops where it checks): the wait for it ends at once when
// the read is cancelled, and the look itself stops at once.
TEST(vrexReadContext, ACancelledLookWithinALimitStopsAtOnce)
{
  vrex::ReadCancellation cancellation;
  auto stopped = std::make_shared<std::promise<double>>();
  std::future<double> lookStopped = stopped->get_future();
  std::atomic<bool> looking{ false };
  auto read = std::async(std::launch::async, [&]() {
    const vrex::ReadCancellation::Scope scope(cancellation);
    return vrex::detail::LookWithin(
      [stopped, &looking]() {
        looking = true;
        const auto start = Clock::now();
        while (!vrex::ReadCancellation::CurrentIsCancelled() && SecondsSince(start) < 20)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopped->set_value(SecondsSince(start));
      },
      30);
  });
  for (int i = 0; i < 2000 && !looking; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(looking);
  const auto cancelled = Clock::now();
  cancellation.Cancel();
  EXPECT_THROW(read.get(), vrex::ReadCancelled);
  EXPECT_LT(SecondsSince(cancelled), 0.5);
  ASSERT_EQ(std::future_status::ready, lookStopped.wait_for(std::chrono::seconds(5)));
  EXPECT_LT(SecondsSince(cancelled), 0.5);
  EXPECT_LT(lookStopped.get(), 19.0);
}
} // namespace
