// Work in the helper program: results come back in order, a helper that
// dies, hangs or runs out of its memory budget costs the item it was on,
// and the parent lives on; large results reach their place; the helper
// holds no descriptor of the parent's but its own, and starting it runs no
// fork handler of the parent's.
#include "vrexPlatformDiagnostics.h"
#include "vrexReadableText.h"
#include "vrexReaderProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
using vrex::detail::IsolatedResult;

const std::string Helper = VREX_READER_PROCESS_TEST_HELPER;

TEST(vrexReaderProcess, ItemsThatStopTheHelperCostThemselvesOnly)
{
  vrex::detail::IsolationLimits limits;
  limits.secondsPerItem = 2;
  limits.memoryBudget = std::size_t(256) << 20;
  struct Case
  {
    const char* request;
    IsolatedResult::State state;
    const char* value; // the whole value, or (Stopped) a part of it
  };
  const Case cases[] = {
    { "item 0", IsolatedResult::Done, "item 0" },
    { "abort", IsolatedResult::Stopped, "the reader ended with signal 6 (abort)" },
    { "phase abort", IsolatedResult::Stopped, "the reader ended with signal 6 (abort) while reading its header" },
    { "segfault", IsolatedResult::Stopped, "the reader ended with signal 11 (invalid memory access)" },
    { "throw", IsolatedResult::Failed, "refused" },
    { "sleep", IsolatedResult::Stopped, "the reader did not finish within 2 s" },
    { "allocate", IsolatedResult::Failed, "it needs more memory than it may take" },
    { "item 5", IsolatedResult::Done, "item 5" },
  };
  std::vector<std::string> items;
  for (const Case& c : cases)
    items.push_back(c.request);
  const auto results = vrex::detail::RunIsolated(Helper, items, limits);
  ASSERT_EQ(items.size(), results.size());
  for (std::size_t i = 0; i < items.size(); ++i)
  {
    EXPECT_EQ(cases[i].state, results[i].state) << items[i];
    if (cases[i].state == IsolatedResult::Stopped)
      EXPECT_NE(std::string::npos, results[i].value.find(cases[i].value)) << results[i].value;
    else
      EXPECT_EQ(cases[i].value, results[i].value) << items[i];
  }
}

// Shared memory the helper filled arrives mapped, beside the answer's text,
// also after items that stopped a helper.
TEST(vrexReaderProcess, SharedMemoryReachesTheParentWithoutACopy)
{
  const std::size_t sizes[] = { 1, 4096, 3 << 20 };
  std::vector<std::string> items;
  for (std::size_t n : sizes)
    items.push_back("shared " + std::to_string(n));
  items.insert(items.begin() + 1, "abort");
  const auto results = vrex::detail::RunIsolated(Helper, items);
  ASSERT_EQ(4u, results.size());
  EXPECT_EQ(IsolatedResult::Stopped, results[1].state);
  for (std::size_t k : { 0, 2, 3 })
  {
    const std::size_t n = sizes[k == 0 ? 0 : k - 1];
    ASSERT_EQ(IsolatedResult::Done, results[k].state) << k;
    EXPECT_EQ("filled " + std::to_string(n), results[k].value);
    ASSERT_TRUE(results[k].memory) << k;
    ASSERT_GE(results[k].memory->Size(), n);
    const char* bytes = results[k].memory->Data();
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(static_cast<char>(i * 13 + 1), bytes[i]) << k << " " << i;
  }
}

TEST(vrexReaderProcess, AStopEndsTheRunWhenAsked)
{
  vrex::detail::IsolationLimits limits;
  limits.continueAfterStop = false;
  const auto results = vrex::detail::RunIsolated(Helper, { "fine", "abort", "fine" }, limits);
  EXPECT_EQ(IsolatedResult::Done, results[0].state);
  EXPECT_EQ(IsolatedResult::Stopped, results[1].state);
  EXPECT_EQ(IsolatedResult::NotRun, results[2].state);
}

// A run with a time of its own ends where it runs out, at the item it was
// on (named with that time), and leaves the rest unrun; an item that stops
// its helper before then costs itself only. The clock of the calling
// thread counts the run's time.
TEST(vrexReaderProcess, ARunEndsWhereItsOwnTimeRunsOut)
{
  vrex::detail::IsolationLimits limits;
  limits.secondsPerItem = limits.secondsInAll = 2;
  vrex::detail::IsolatedRunClock clock;
  const auto start = std::chrono::steady_clock::now();
  std::vector<IsolatedResult> results;
  {
    const vrex::detail::IsolatedRunClock::Scope scope(clock);
    results = vrex::detail::RunIsolated(Helper, { "abort", "sleep", "sleep", "item 3" }, limits);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(4u, results.size());
  EXPECT_EQ(IsolatedResult::Stopped, results[0].state);
  EXPECT_FALSE(results[0].runTimedOut);
  EXPECT_EQ(IsolatedResult::Stopped, results[1].state);
  EXPECT_TRUE(results[1].runTimedOut);
  EXPECT_EQ("the reader did not finish within 2 s", results[1].value);
  EXPECT_EQ(IsolatedResult::NotRun, results[2].state);
  EXPECT_EQ(IsolatedResult::NotRun, results[3].state);
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 3.5);
  EXPECT_GE(clock.Seconds(), 2.0);
  EXPECT_LE(clock.Seconds(), seconds);
}

TEST(vrexReaderProcess, RecordsAndPlacedResultsReachTheParent)
{
  const auto records = vrex::detail::RunIsolated(Helper, { "record 0", "record 1", "record 2" });
  for (std::size_t i = 0; i < 3; ++i)
  {
    ASSERT_EQ(IsolatedResult::Done, records[i].state) << i;
    vrex::detail::RecordReader reader(records[i].value);
    EXPECT_EQ(0.5 * static_cast<double>(i), reader.Number());
    EXPECT_EQ(i, reader.Integer());
    EXPECT_EQ(std::string(70000, 'x') + std::to_string(i), reader.Text());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_THROW(reader.Integer(), std::runtime_error);
  }
  EXPECT_EQ(0u, vrex::detail::RunIsolated(Helper, {}).size());

  // Results of the expected size go into their place (sizes across the
  // pipe's chunks), others stay in the value.
  const std::size_t sizes[] = { 1, 65536 - 17, 300000, 5 };
  std::vector<std::string> items;
  std::vector<std::vector<char>> places;
  for (std::size_t n : sizes)
  {
    items.push_back("bytes " + std::to_string(n));
    places.emplace_back(n == 5 ? 0 : n);
  }
  const auto results = vrex::detail::RunIsolated(
    Helper, items, vrex::detail::IsolationLimits(), [&places](std::size_t k, std::uint64_t bytes) {
      return bytes == places[k].size() ? places[k].data() : nullptr;
    });
  for (std::size_t k = 0; k < items.size(); ++k)
  {
    ASSERT_EQ(IsolatedResult::Done, results[k].state) << k;
    const std::size_t n = sizes[k];
    const char* bytes = places[k].empty() ? results[k].value.data() : places[k].data();
    EXPECT_EQ(places[k].empty() ? n : 0u, results[k].value.size()) << k;
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(static_cast<char>(i * 7 + n), bytes[i]) << k << " " << i;
  }
}

// A pipe the program holds (another run's, say) is closed in the helper,
// so that its reader is never kept waiting for the helper.
TEST(vrexReaderProcess, TheHelperHoldsNoOtherDescriptors)
{
  int other[2];
  ASSERT_EQ(0, ::pipe(other));
  const auto results = vrex::detail::RunIsolated(Helper, { "descriptors" });
  ASSERT_EQ(IsolatedResult::Done, results[0].state);
  // Its standard streams, its answer pipe and the listing's own.
  std::vector<int> open;
  std::size_t start = 0;
  const std::string& text = results[0].value;
  while (start < text.size())
  {
    const std::size_t end = text.find(' ', start);
    open.push_back(std::stoi(text.substr(start, end - start)));
    start = end + 1;
  }
  ASSERT_EQ(5u, open.size()) << text;
  for (int fd : { 0, 1, 2, 3 })
    EXPECT_NE(open.end(), std::find(open.begin(), open.end(), fd)) << text;
  EXPECT_NE(-1, ::fcntl(other[1], F_GETFD));
  ::close(other[0]);
  ::close(other[1]);
}

std::atomic<int> forkHandlerRuns{ 0 };

// ITK's thread pool joins its threads in a fork handler: a helper started
// by a fork would wait for them.
TEST(vrexReaderProcess, StartingTheHelperRunsNoForkHandler)
{
  ASSERT_EQ(0, ::pthread_atfork([]() { ++forkHandlerRuns; }, nullptr, nullptr));
  const auto results = vrex::detail::RunIsolated(Helper, { "one", "abort", "two" });
  EXPECT_EQ(IsolatedResult::Done, results[2].state);
  EXPECT_EQ(0, forkHandlerRuns.load());
}

// What a helper writes on its standard output and error goes to the log as
// warnings that name it, each cut to what a person reads with its control
// bytes written out, and at most 64 KB of it: 1 MB of lines make a bounded
// log with a note of the rest. The helper is never held up by it.
TEST(vrexReaderProcess, AHelpersOutputGoesBoundedToTheLog)
{
  std::vector<std::string> logged;
  std::mutex mutex;
  vrex::platform::Diagnostics::SetSink([&](vrex::platform::Diagnostics::Level level, const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (level == vrex::platform::Diagnostics::Level::Warning)
      logged.push_back(text);
  });
  vrex::detail::IsolationLimits limits;
  limits.reuseHelper = false;
  const auto start = std::chrono::steady_clock::now();
  const auto results = vrex::detail::RunIsolated(Helper, { "errors 10000" }, limits);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
  ASSERT_EQ(IsolatedResult::Done, results[0].state) << results[0].value;
  EXPECT_EQ("written", results[0].value);
  const std::string note = "(it wrote more than 64 KB; the rest is left out)";
  for (int i = 0; i < 500; ++i)
  {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!logged.empty() && logged.back().find(note) != std::string::npos)
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  vrex::platform::Diagnostics::SetSink(vrex::platform::Diagnostics::Sink());
  const std::lock_guard<std::mutex> lock(mutex);
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(std::string::npos, logged.back().find(note)) << logged.back().substr(0, 300);
  const std::string program = Helper.substr(Helper.rfind('/') + 1);
  std::size_t bytes = 0;
  for (const std::string& text : logged)
  {
    bytes += text.size();
    EXPECT_EQ(0u, text.find(program + ": ")) << text.substr(0, 100);
    EXPECT_LE(text.size(), vrex::MostReadableTextBytes);
    EXPECT_EQ(std::string::npos, text.find('\x1b'));
  }
  EXPECT_NE(std::string::npos, logged.front().find("\\x1b[31meeee")) << logged.front().substr(0, 100);
  EXPECT_LE(bytes, std::size_t(80) << 10);
}

// On a kernel without Landlock (stood in for by the test's helper) a
// helper reads on, and the log says once, for every helper of the program,
// what of its sandbox it could not apply.
TEST(vrexReaderProcess, WhatTheSandboxLacksIsSaidOnce)
{
  std::vector<std::string> logged;
  std::mutex mutex;
  vrex::platform::Diagnostics::SetSink([&](vrex::platform::Diagnostics::Level, const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex);
    logged.push_back(text);
  });
  ::setenv("VREX_READER_TEST_WITHOUT_LANDLOCK", "1", 1);
  vrex::detail::IsolationLimits limits;
  limits.reuseHelper = false;
  for (int run = 0; run < 3; ++run)
  {
    const auto results = vrex::detail::RunIsolated(Helper, { "echoed" }, limits);
    ASSERT_EQ(IsolatedResult::Done, results[0].state) << results[0].value;
    EXPECT_EQ("echoed", results[0].value);
  }
  ::unsetenv("VREX_READER_TEST_WITHOUT_LANDLOCK");
  const std::string note = "the reader's sandbox is incomplete: Landlock is not available on this kernel";
  const auto said = [&]() {
    const std::lock_guard<std::mutex> lock(mutex);
    return std::count_if(logged.begin(), logged.end(),
                         [&](const std::string& text) { return text.find(note) != std::string::npos; });
  };
  for (int i = 0; i < 200 && said() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The helpers' pipes have ended by now: a second note would have come.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  vrex::platform::Diagnostics::SetSink(vrex::platform::Diagnostics::Sink());
  EXPECT_EQ(1, said());
}

TEST(vrexReaderProcess, AMissingHelperIsNamed)
{
  const auto results = vrex::detail::RunIsolated("/nonexistent/VrexDICOMHelper", { "one", "two" });
  EXPECT_EQ(IsolatedResult::Stopped, results[0].state);
  EXPECT_NE(std::string::npos, results[0].value.find("no process could be started to read it")) << results[0].value;
  EXPECT_NE(std::string::npos, results[0].value.find("/nonexistent/VrexDICOMHelper")) << results[0].value;
  EXPECT_EQ(IsolatedResult::NotRun, results[1].state);
}
} // namespace
