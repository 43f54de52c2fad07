// Work in child processes: results come back in order, a child that dies,
// hangs or runs out of its memory budget costs the item it was on, and the
// parent lives on; memory shared on purpose reaches the parent.
#include "vrexDICOMIsolation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using vrex::detail::IsolatedResult;

TEST(vrexDICOMIsolation, ItemsThatStopTheChildCostThemselvesOnly)
{
  vrex::detail::IsolationLimits limits;
  limits.secondsPerItem = 2;
  // The budget is 256 * 2^20 = 268435456 bytes. Item 4 asks for 4 * 2^30 = 4294967296, sixteen
  // times as much, so its allocation cannot fit.
  limits.memoryBudget = std::size_t(256) << 20;
  const auto results = vrex::detail::RunIsolated(
    6,
    [](std::size_t i) -> std::string {
      switch (i)
      {
        case 1: std::abort();
        case 2: throw std::runtime_error("refused");
        // The sleep of 30 s is far over the limit of 2 s, so a slow machine cannot blur the
        // outcome. "late" would only come back if the limit did not act.
        case 3: std::this_thread::sleep_for(std::chrono::seconds(30)); return "late";
        case 4:
        {
          // Far beyond the budget.
          std::vector<char> big(std::size_t(4) << 30, 1);
          return std::to_string(big.back());
        }
        default: return "item " + std::to_string(i);
      }
    },
    limits);
  ASSERT_EQ(6u, results.size());
  EXPECT_EQ(IsolatedResult::Done, results[0].state);
  EXPECT_EQ("item 0", results[0].value);
  EXPECT_EQ(IsolatedResult::Stopped, results[1].state);
  EXPECT_NE(std::string::npos, results[1].value.find("an internal check failed")) << results[1].value;
  // An exception that leaves the item gives Failed with its what() text, while Stopped stands for
  // a child that ended or was ended in the middle of its item.
  EXPECT_EQ(IsolatedResult::Failed, results[2].state);
  EXPECT_EQ("refused", results[2].value);
  EXPECT_EQ(IsolatedResult::Stopped, results[3].state);
  EXPECT_NE(std::string::npos, results[3].value.find("longer than 2 s")) << results[3].value;
  // Running out of memory counts as Failed, not Stopped, and carries a readable text instead of
  // that of std::bad_alloc.
  EXPECT_EQ(IsolatedResult::Failed, results[4].state);
  EXPECT_EQ("it needs more memory than it may take", results[4].value);
  EXPECT_EQ(IsolatedResult::Done, results[5].state);
  EXPECT_EQ("item 5", results[5].value);
}

TEST(vrexDICOMIsolation, AStopEndsTheRunWhenAsked)
{
  vrex::detail::IsolationLimits limits;
  limits.continueAfterStop = false;
  // std::abort() returns void, so the comma operator adds "" to give both branches of the
  // conditional a string type.
  const auto results = vrex::detail::RunIsolated(
    3, [](std::size_t i) -> std::string { return i == 1 ? (std::abort(), "") : "fine"; }, limits);
  EXPECT_EQ(IsolatedResult::Done, results[0].state);
  EXPECT_EQ(IsolatedResult::Stopped, results[1].state);
  // An item after the stop keeps its place in the results and is marked NotRun, so indexes still
  // match items.
  EXPECT_EQ(IsolatedResult::NotRun, results[2].state);
}

TEST(vrexDICOMIsolation, SharedMemoryAndRecordsReachTheParent)
{
  vrex::detail::SharedBuffer buffer(3 * 1000);
  const auto results = vrex::detail::RunIsolated(3, [&buffer](std::size_t i) {
    // Item i writes only bytes i * 1000 to i * 1000 + 999, so the items never overlap and need no
    // lock.
    std::memset(buffer.Data() + i * 1000, static_cast<int>('a' + i), 1000);
    vrex::detail::RecordWriter writer;
    writer.Number(0.5 * static_cast<double>(i));
    writer.Integer(i);
    // 70000 characters exceed the 65536 bytes a Linux pipe holds by default, so a value this long
    // cannot pass through one in a single fill.
    writer.Text(std::string(70000, 'x') + std::to_string(i));
    return writer.Bytes();
  });
  for (std::size_t i = 0; i < 3; ++i)
  {
    ASSERT_EQ(IsolatedResult::Done, results[i].state) << i;
    EXPECT_EQ(static_cast<char>('a' + i), buffer.Data()[i * 1000 + 999]);
    // A record carries its fields in the order written, so the reads must follow it: Number,
    // Integer, Text. One read more has to throw.
    vrex::detail::RecordReader reader(results[i].value);
    EXPECT_EQ(0.5 * static_cast<double>(i), reader.Number());
    EXPECT_EQ(i, reader.Integer());
    EXPECT_EQ(std::string(70000, 'x') + std::to_string(i), reader.Text());
    EXPECT_THROW(reader.Integer(), std::runtime_error);
  }
  EXPECT_EQ(0u, vrex::detail::RunIsolated(0, [](std::size_t) { return std::string(); }).size());
}
// A pipe the program holds (another run's, say) is closed in the child, so
// that its reader is never kept waiting for the child.
TEST(vrexDICOMIsolation, TheChildHoldsNoOtherDescriptors)
{
  int other[2];
  ASSERT_EQ(0, ::pipe(other));
  const auto results = vrex::detail::RunIsolated(1, [&other](std::size_t) {
    // fcntl with F_GETFD gives -1 for a number that is not open, which tells closed from open
    // without touching the pipe.
    return std::string(::fcntl(other[0], F_GETFD) == -1 && ::fcntl(other[1], F_GETFD) == -1 ? "closed" : "open");
  });
  EXPECT_EQ("closed", results[0].value);
  // Descriptor tables belong to each process, so what the child closes must stay open here.
  EXPECT_NE(-1, ::fcntl(other[1], F_GETFD));
  ::close(other[0]);
  ::close(other[1]);
}
} // namespace
