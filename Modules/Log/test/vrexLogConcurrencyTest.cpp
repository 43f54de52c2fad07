/*
 * Runs the log distribution and the text formatting from several threads at once and checks that
 * no record is lost, doubled or torn. Six threads log numbered texts while another keeps changing
 * the registry; the texts identify thread and position, so the results can be checked one by one
 * afterwards. The atomic flag ties the two sides together: LogFromThreads clears it when its
 * threads are done, which ends the changing thread, and only then can that thread be joined.
 */
#include "vrexLogBackendRegistry.h"
#include "vrexLogTestBackends.h"
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using vrex::LogLevel;
using vrex::LogMessage;
using crg::testing::CoutCapture;
using vrex::testing::RecordingBackend;

namespace
{
  constexpr int ThreadCount = 6;
  constexpr int MessagesPerThread = 1500;

  std::string TextOf(int thread, int index)
  {
    return "t" + std::to_string(thread) + "-" + std::to_string(index);
  }

  // Returns only after its 6 x 1500 = 9000 records have been distributed. The flag is cleared
  // after the joins, so the registry keeps changing for as long as anything is logged.
  void LogFromThreads(std::atomic<bool>& running)
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
    {
      // The thread number is captured by value, because the loop variable changes while the
      // threads run.
      threads.emplace_back([t] {
        for (int i = 0; i < MessagesPerThread; ++i)
        {
          LogMessage message(LogLevel::Info, __FILE__, __LINE__, __func__);
          // Distribution cuts the blank and line break, so the recorded text equals TextOf again.
          message.message = TextOf(t, i) + " \n";
          vrex::DistributeToBackends(message);
        }
      });
    }
    for (auto& thread : threads)
    {
      thread.join();
    }
    running = false;
  }

  // Registers and unregisters the given back ends over and over, and toggles
  // an unrelated kind, while the logging threads run.
  std::thread Churn(std::atomic<bool>& running, std::vector<RecordingBackend*> backends)
  {
    // The flag is held by reference and must outlive the thread, while the list of pointers is
    // copied. The flag is tested only between rounds, so the thread ends with its back end
    // unregistered and kind 99 enabled.
    return std::thread([&running, backends] {
      int round = 0;
      while (running)
      {
        // Takes the back ends in turn: with two of them, rounds 0, 1, 2 use the first, the second,
        // the first.
        RecordingBackend* backend = backends[round % backends.size()];
        vrex::RegisterBackend(backend);
        vrex::DisableBackends(static_cast<vrex::LogBackendBase::OutputType>(99));
        std::this_thread::yield();
        vrex::UnregisterBackend(backend);
        vrex::EnableBackends(static_cast<vrex::LogBackendBase::OutputType>(99));
        ++round;
      }
    });
  }
}

TEST(LogConcurrency, PermanentBackendGetsEveryRecordOnceAndInThreadOrder)
{
  RecordingBackend permanent;
  RecordingBackend comingAndGoing1;
  RecordingBackend comingAndGoing2;
  vrex::RegisterBackend(&permanent);

  std::atomic<bool> running(true);
  std::thread churn = Churn(running, {&comingAndGoing1, &comingAndGoing2});
  LogFromThreads(running);
  churn.join();
  vrex::UnregisterBackend(&permanent);

  const std::vector<std::string> texts = permanent.Texts();
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(ThreadCount * MessagesPerThread));

  // A missing entry starts at 0, so each thread's texts must count up from 0 without a gap.
  // Records of different threads may be interleaved in any way.
  std::map<int, int> nextIndex;
  const std::regex pattern("t([0-9]+)-([0-9]+)");
  for (const std::string& text : texts)
  {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, pattern)) << text;
    const int thread = std::stoi(match[1]);
    EXPECT_EQ(std::stoi(match[2]), nextIndex[thread]++) << text;
  }
  // The changing thread registers one back end at a time, so a record can reach at most one of the
  // two.
  EXPECT_LE(comingAndGoing1.Count() + comingAndGoing2.Count(), texts.size());
}

// No permanent back end is registered here, so the console steps in whenever the changing one is
// absent. The switch between them is where a record could get lost or be delivered twice.
TEST(LogConcurrency, EveryRecordReachesExactlyOneOfConsoleAndComingAndGoingBackend)
{
  RecordingBackend comingAndGoing;
  std::vector<std::string> consoleLines;
  {
    CoutCapture capture;
    std::atomic<bool> running(true);
    std::thread churn = Churn(running, {&comingAndGoing});
    LogFromThreads(running);
    churn.join();
    consoleLines = capture.Lines();
  }

  std::multiset<std::string> delivered;
  const std::regex consoleLine("\\[[0-9]+\\.[0-9]{3}\\] (t[0-9]+-[0-9]+)");
  for (const std::string& line : consoleLines)
  {
    std::smatch match;
    // Skips lines that are not records, such as the time-stamp line before the first smart line of
    // the process.
    if (std::regex_match(line, match, consoleLine))
    {
      delivered.insert(match[1]);
    }
  }
  for (const std::string& text : comingAndGoing.Texts())
  {
    delivered.insert(text);
  }

  // The total alone could hide one lost and one doubled record, so the loops below also require
  // each text exactly once; the multiset keeps duplicates for that purpose.
  ASSERT_EQ(delivered.size(), static_cast<std::size_t>(ThreadCount * MessagesPerThread));
  for (int t = 0; t < ThreadCount; ++t)
  {
    for (int i = 0; i < MessagesPerThread; ++i)
    {
      ASSERT_EQ(delivered.count(TextOf(t, i)), 1u) << TextOf(t, i);
    }
  }
}

// The threads share one stream with no lock in the test, so whole lines depend on the back end's
// own locking. Even indices use the smart layout and odd ones the full layout, which mixes both
// kinds.
TEST(LogConcurrency, ConcurrentTextBackendsWriteWholeLines)
{
  vrex::testing::FormattingBackend backend;
  std::ostringstream out;
  std::vector<std::thread> threads;
  for (int t = 0; t < ThreadCount; ++t)
  {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i)
      {
        LogMessage message(LogLevel::Warn, "f.cpp", i, "F");
        message.message = TextOf(t, i);
        if (i % 2 == 0)
        {
          backend.FormatSmart(out, message, t);
        }
        else
        {
          backend.FormatFull(out, message, t);
        }
      }
    });
  }
  for (auto& thread : threads)
  {
    thread.join();
  }

  const std::regex smart("![0-9]+\\.[0-9]{3}! WARNING: t[0-9]+-[0-9]+");
  const std::regex full("WARN\\|.{25}\\|\\|f\\.cpp\\([0-9]+\\)\\|F\\|[0-9a-f]+\\|\\|t[0-9]+-[0-9]+");
  const std::regex stamp(".{24} ");
  std::istringstream in(out.str());
  std::string line;
  int lines = 0;
  while (std::getline(in, line))
  {
    ++lines;
    EXPECT_TRUE(std::regex_match(line, smart) || std::regex_match(line, full) || std::regex_match(line, stamp))
      << line;
  }
  // 6 x 300 = 1800 records give as many lines, plus one if this test writes the first smart line
  // of the process.
  EXPECT_GE(lines, ThreadCount * 300);
}
