// A helper serves one batch after another: a batch that went well leaves its
// helper to the next one, a helper that stopped (crash, time-out, memory) or
// whose work threw is ended and never used again; each batch has a memory
// limit of its own; concurrent batches have helpers of their own; this
// program's ends of an idle helper's descriptors are close-on-exec, and an
// idle helper ends when they close (as they do when the program ends).
#include "vrexReaderProcessPool.h"
#include "vrexReaderProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using vrex::detail::IsolatedResult;

const std::string TestHelper = VREX_READER_PROCESS_TEST_HELPER;

vrex::detail::IsolationLimits Limits(std::uint64_t budget = std::uint64_t(256) << 20)
{
  vrex::detail::IsolationLimits limits;
  limits.secondsPerItem = 2;
  limits.memoryBudget = budget;
  return limits;
}

// The process id of the helper that answers a batch of its own.
pid_t HelperPid(const vrex::detail::IsolationLimits& limits = Limits())
{
  const auto results = vrex::detail::RunIsolated(TestHelper, { "pid" }, limits);
  EXPECT_EQ(IsolatedResult::Done, results[0].state) << results[0].value;
  return results[0].state == IsolatedResult::Done ? static_cast<pid_t>(std::stol(results[0].value)) : -1;
}

bool ProcessIsGone(pid_t pid)
{
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(vrexReaderProcessReuse, AHelperServesOneBatchAfterAnother)
{
  const pid_t first = HelperPid();
  ASSERT_GT(first, 0);
  for (int batch = 0; batch < 5; ++batch)
    EXPECT_EQ(first, HelperPid()) << batch;
  const auto results = vrex::detail::RunIsolated(TestHelper, { "one", "pid", "two" }, Limits());
  EXPECT_EQ("one", results[0].value);
  EXPECT_EQ(std::to_string(first), results[1].value);
  EXPECT_EQ("two", results[2].value);
}

TEST(vrexReaderProcessReuse, AHelperThatStoppedOrThrewIsNeverUsedAgain)
{
  struct Case
  {
    const char* request;
    IsolatedResult::State state;
  };
  const Case cases[] = {
    { "abort", IsolatedResult::Stopped },
    { "sleep", IsolatedResult::Stopped },
    { "allocate", IsolatedResult::Failed },
    { "throw", IsolatedResult::Failed },
  };
  for (const Case& c : cases)
  {
    const pid_t before = HelperPid();
    ASSERT_GT(before, 0) << c.request;
    // The stop costs its own item only: the batch's next item is answered
    // by a new helper.
    const auto results = vrex::detail::RunIsolated(TestHelper, { c.request, "pid" }, Limits());
    EXPECT_EQ(c.state, results[0].state) << c.request;
    ASSERT_EQ(IsolatedResult::Done, results[1].state) << c.request;
    // After a stop the batch goes on in a new helper; after a throw in the
    // same one, which then ends with the batch.
    EXPECT_EQ(c.state == IsolatedResult::Failed, std::to_string(before) == results[1].value) << c.request;
    EXPECT_NE(before, HelperPid()) << c.request;
    EXPECT_TRUE(ProcessIsGone(before)) << c.request;
  }
}

TEST(vrexReaderProcessReuse, AnIdleHelperEndsWhenItsRequestStreamCloses)
{
  const pid_t pid = HelperPid();
  ASSERT_GT(pid, 0);
  vrex::detail::HelperProcess idle = vrex::detail::HelperPool::Take(TestHelper);
  ASSERT_EQ(pid, idle.pid);
  const int status = vrex::detail::HelperPool::End(idle, false);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(ProcessIsGone(pid));
}

// A helper's address space limit follows each batch's budget up and down
// (within its hard limit), and never exceeds the limit this program has.
TEST(vrexReaderProcessReuse, EachBatchHasTheMemoryLimitOfItsBudget)
{
  const std::uint64_t MB = std::uint64_t(1) << 20;
  const std::uint64_t budgets[] = { 256 * MB, 1024 * MB, 128 * MB, 2048 * MB, 256 * MB };
  pid_t pid = -1;
  for (std::uint64_t budget : budgets)
  {
    const auto results = vrex::detail::RunIsolated(TestHelper, { "limit", "pid" }, Limits(budget));
    ASSERT_EQ(IsolatedResult::Done, results[0].state) << results[0].value;
    // "<soft limit> <address space held>": what the helper held at the
    // batch's start plus the budget, within what it took or gave back since.
    const std::size_t space = results[0].value.find(' ');
    const double limit = std::stod(results[0].value.substr(0, space));
    const double held = std::stod(results[0].value.substr(space + 1));
    EXPECT_NEAR(held + static_cast<double>(budget), limit, 16.0 * MB) << budget / MB << " MB";
    if (pid > 0)
    {
      EXPECT_EQ(std::to_string(pid), results[1].value) << budget / MB << " MB";
    }
    pid = static_cast<pid_t>(std::stol(results[1].value));
  }
  // The allocation far beyond a small budget still fails after a large one.
  vrex::detail::RunIsolated(TestHelper, { "pid" }, Limits(8192 * MB));
  const auto small = vrex::detail::RunIsolated(TestHelper, { "allocate" }, Limits(256 * MB));
  EXPECT_EQ(IsolatedResult::Failed, small[0].state);
  EXPECT_EQ("it needs more memory than it may take", small[0].value);

  // This program's own limit caps the helper's, as it would a new helper's.
  rlimit before{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_AS, &before));
  std::uint64_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlimit lowered = before;
  lowered.rlim_cur = static_cast<rlim_t>(pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + 1024 * MB);
  ASSERT_EQ(0, ::setrlimit(RLIMIT_AS, &lowered));
  const auto capped = vrex::detail::RunIsolated(TestHelper, { "limit" }, Limits(8192 * MB));
  ::setrlimit(RLIMIT_AS, &before);
  ASSERT_EQ(IsolatedResult::Done, capped[0].state) << capped[0].value;
  EXPECT_EQ(static_cast<std::uint64_t>(lowered.rlim_cur), std::stoull(capped[0].value.substr(0, capped[0].value.find(' '))))
    << capped[0].value;
}

// While one batch holds a helper, another caller gets a helper of its own
// at once (and keeps reusing it).
TEST(vrexReaderProcessReuse, ConcurrentBatchesHaveHelpersOfTheirOwn)
{
  namespace fs = std::filesystem;
  const std::string gate = (fs::current_path() / "helper-reuse-gate").string();
  fs::remove(gate);
  fs::remove(gate + ".waiting");
  std::vector<IsolatedResult> held;
  std::thread holder([&] {
    vrex::detail::IsolationLimits limits = Limits();
    limits.secondsPerItem = 20;
    held = vrex::detail::RunIsolated(TestHelper, { "wait " + gate, "pid" }, limits);
  });
  for (int i = 0; i < 1000 && !fs::exists(gate + ".waiting"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(gate + ".waiting"));
  // Several batches while the first waits for the gate.
  std::set<pid_t> others;
  for (int i = 0; i < 3; ++i)
    others.insert(HelperPid());
  EXPECT_FALSE(fs::exists(gate));
  std::ofstream(gate) << "open";
  holder.join();
  ASSERT_EQ(IsolatedResult::Done, held[0].state) << held[0].value;
  ASSERT_EQ(IsolatedResult::Done, held[1].state) << held[1].value;
  EXPECT_EQ(1u, others.size());
  EXPECT_EQ(0u, others.count(static_cast<pid_t>(std::stol(held[1].value))));
}

// The descriptors open now (not the listing's own).
std::set<int> OpenDescriptors()
{
  std::set<int> listed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    listed.insert(std::stoi(entry.path().filename().string()));
  std::set<int> open;
  for (int fd : listed)
    if (::fcntl(fd, F_GETFD) != -1)
      open.insert(fd);
  return open;
}

// An answer that its check refuses ends its helper before the helper could
// serve anything else: a read that runs while the check does (here, from
// within it) gets another helper, and so does the next read.
TEST(vrexReaderProcessReuse, AHelperWhoseAnswerIsRefusedIsNeverHandedOn)
{
  const pid_t idle = HelperPid();
  ASSERT_GT(idle, 0);
  pid_t refused = -1;
  pid_t during = -1;
  const auto results = vrex::detail::RunIsolated(
    TestHelper, { "pid", "after" }, Limits(), vrex::detail::IsolatedResultPlace(),
    [&](std::size_t index, IsolatedResult& result) {
      if (index != 0)
        return;
      refused = static_cast<pid_t>(std::stol(result.value));
      during = HelperPid();
      throw std::runtime_error("the test's check refused it");
    });
  ASSERT_EQ(2u, results.size());
  EXPECT_EQ(IsolatedResult::Stopped, results[0].state);
  EXPECT_EQ("the test's check refused it", results[0].value);
  // The rest of the batch went to a new helper.
  EXPECT_EQ(IsolatedResult::Done, results[1].state);
  EXPECT_EQ("after", results[1].value);
  EXPECT_EQ(idle, refused) << "the idle helper was not the one taken";
  EXPECT_GT(during, 0);
  EXPECT_NE(refused, during);
  EXPECT_TRUE(ProcessIsGone(refused));
  const pid_t next = HelperPid();
  EXPECT_NE(refused, next);
}

TEST(vrexReaderProcessReuse, AnIdleHelpersDescriptorsAreCloseOnExec)
{
  // The pool's own descriptors (those of its thread's wake-up pipe, made
  // once, close-on-exec too) are there before the count.
  const std::set<int> initial = OpenDescriptors();
  ASSERT_GT(HelperPid(), 0);
  for (int fd : OpenDescriptors())
    if (initial.count(fd) == 0)
      EXPECT_NE(0, ::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
  // With none waiting, the next batch starts a helper.
  for (auto idle = vrex::detail::HelperPool::Take(TestHelper); idle.pid > 0;
       idle = vrex::detail::HelperPool::Take(TestHelper))
    vrex::detail::HelperPool::End(idle, true);
  const std::set<int> before = OpenDescriptors();
  ASSERT_GT(HelperPid(), 0);
  std::size_t added = 0;
  for (int fd : OpenDescriptors())
    if (before.count(fd) == 0)
    {
      ++added;
      EXPECT_NE(0, ::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
    }
  EXPECT_EQ(4u, added); // its request socket, its answer pipe, its pidfd and its error pipe
}
} // namespace
