// Nothing a helper sends is trusted: stand-in helpers that break the rules
// of the hand-over (a closed answer channel, endless phases, a trickling or
// giant payload, messages out of turn or of no kind, shared memory that is
// unsealed, writable, too large, doubled or no memory at all) cost their
// item, refused by name within its time, and the next item works. Memory
// handed over cannot change any more. Helpers end with their program, and
// what they start ends with them; they write no core file, and an idle
// helper that ends is reaped at once. The data files a helper names count
// in its item's time.
#include "vrexReaderProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
namespace boundary
{
namespace fs = std::filesystem;
using vrex::detail::IsolatedResult;
using Clock = std::chrono::steady_clock;

const std::string StandIn = VREX_READER_PROCESS_TEST_HELPER;

double SecondsSince(Clock::time_point start)
{
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(vrexReaderProcessBoundary, AnswersThatBreakTheHandOverAreRefusedByNameInTime)
{
  vrex::detail::IsolationLimits limits;
  limits.secondsPerItem = 3;
  limits.memoryBudget = std::uint64_t(256) << 20;
  const std::string unusable = "the reader sent an answer this program cannot use (";
  struct Case
  {
    const char* request;
    std::string refusal; // a part of the item's value
  };
  const Case cases[] = {
    { "close answers", "the reader closed its answer channel before it finished and was ended" },
    { "endless phases", unusable + "more than 256 phases for one item" },
    { "trickle", "the reader did not finish within 3 s" },
    { "huge payload", unusable + "a message of 4611686018427387904 bytes" },
    { "unknown kind", unusable + "a message of the unknown kind 77" },
    { "out of turn", unusable + "an answer outside the item it works on" },
    { "unsealed memory", unusable + "its shared memory is not sealed against growing and shrinking" },
    { "writable memory", unusable + "its shared memory is not sealed against writing" },
    { "memory beyond the budget", unusable + "its shared memory of 1099511627776 bytes is more than" },
    { "two memories", unusable + "it sent more than one block of shared memory" },
    { "a file for memory", unusable + "its shared memory is not sealed" },
    { "memory without descriptor", unusable + "no shared memory came with it" },
  };
  for (const Case& c : cases)
  {
    const auto start = Clock::now();
    const auto results = vrex::detail::RunIsolated(StandIn, { c.request, "after" }, limits);
    const double seconds = SecondsSince(start);
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(IsolatedResult::Stopped, results[0].state) << c.request;
    EXPECT_NE(std::string::npos, results[0].value.find(c.refusal)) << c.request << ": " << results[0].value;
    // The item's time and the second item's start; nothing waits beyond.
    EXPECT_LT(seconds, limits.secondsPerItem + 2) << c.request;
    EXPECT_EQ(IsolatedResult::Done, results[1].state) << c.request;
    EXPECT_EQ("after", results[1].value) << c.request;
  }
}

// A child of the helper that keeps the memory's descriptor tries to write
// into it after the hand-over (by a mapping of its own and by write): the
// content stays what was sent, on the page this program wrote to (its own
// copy) and on the page it did not.
TEST(vrexReaderProcessBoundary, MemoryHandedOverCannotChangeAnyMore)
{
  const std::size_t n = 2 * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto results =
    vrex::detail::RunIsolated(StandIn, { "shared " + std::to_string(n) + ", written later" });
  ASSERT_EQ(IsolatedResult::Done, results[0].state) << results[0].value;
  ASSERT_TRUE(results[0].memory);
  ASSERT_EQ(n, results[0].memory->Size());
  char* data = results[0].memory->Data();
  data[0] = 42;
  // The child tries for two seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(42, data[0]);
  for (std::size_t i = 1; i < n; ++i)
    ASSERT_EQ(static_cast<char>(i * 13 + 1), data[i]) << i;
}

// Whether pid ends within seconds (pid need not be a child).
bool EndsWithin(pid_t pid, int seconds);

std::string PidFile(const char* name)
{
  const fs::path file = fs::temp_directory_path() / (name + std::string(".") + std::to_string(::getpid()));
  fs::remove(file);
  return file.string();
}

pid_t PidIn(const std::string& file)
{
  for (int i = 0; i < 1000 && !fs::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  pid_t pid = -1;
  std::ifstream(file) >> pid;
  fs::remove(file);
  return pid;
}

// A helper that started a process which keeps its channels, and then
// aborts or stalls: the item is refused with the helper's end at once, or at
// its limit (not at the end of what the process it started does), the
// process it started ends with it, and the next item works.
TEST(vrexReaderProcessBoundary, WhatAHelperStartedEndsWithIt)
{
  struct Case
  {
    const char* then;
    double limit;
    const char* said;
    double within;
  };
  const Case cases[] = {
    { "abort", 20, "the reader ended with signal 6 (abort)", 5 },
    { "hold", 1, "the reader did not finish within 1 s", 3 },
  };
  for (const Case& c : cases)
  {
    const std::string file = PidFile("vrexReaderProcessGrandchild");
    vrex::detail::IsolationLimits limits;
    limits.secondsPerItem = c.limit;
    const auto start = Clock::now();
    const auto results =
      vrex::detail::RunIsolated(StandIn, { "grandchild " + std::string(c.then) + " " + file, "after" }, limits);
    const double seconds = SecondsSince(start);
    const pid_t grandchild = PidIn(file);
    ASSERT_GT(grandchild, 0) << c.then;
    ASSERT_EQ(IsolatedResult::Stopped, results[0].state) << c.then;
    EXPECT_NE(std::string::npos, results[0].value.find(c.said)) << c.then << ": " << results[0].value;
    EXPECT_LT(seconds, c.within) << c.then;
    EXPECT_EQ(IsolatedResult::Done, results[1].state) << c.then;
    EXPECT_EQ("after", results[1].value) << c.then;
    EXPECT_TRUE(EndsWithin(grandchild, 5)) << c.then << ": the helper's child " << grandchild << " outlived it";
  }
}

TEST(vrexReaderProcessBoundary, AHelperEndsWithItsProgramAndWritesNoCoreFile)
{
  const auto results = vrex::detail::RunIsolated(StandIn, { "ends with parent" });
  ASSERT_EQ(IsolatedResult::Done, results[0].state) << results[0].value;
  // Its parent-death signal is one that nothing holds up or catches.
  EXPECT_EQ("0 " + std::to_string(SIGKILL), results[0].value);
}

pid_t Spawn(const std::vector<std::string>& arguments, char** environment = environ)
{
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies)
    argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(0, ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environment));
  return pid;
}

// Whether pid ends within seconds (pid need not be a child).
bool EndsWithin(pid_t pid, int seconds)
{
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0)
    return errno == ESRCH;
  pollfd p{ pidfd, POLLIN, 0 };
  const int ready = ::poll(&p, 1, seconds * 1000);
  ::close(pidfd);
  return ready == 1;
}

// A program killed while its helper works: the helper ends with it.
TEST(vrexReaderProcessBoundary, AKilledProgramLeavesNoHelperRunning)
{
  const fs::path pidFile = fs::temp_directory_path() / ("vrexReaderProcessHold." + std::to_string(::getpid()));
  fs::remove(pidFile);
  const pid_t program = Spawn({ StandIn, "parent", pidFile.string() });
  ASSERT_GT(program, 0);
  // The helper writes its pid when it holds its item.
  for (int i = 0; i < 1000 && !fs::exists(pidFile); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(pidFile));
  pid_t helper = -1;
  std::ifstream(pidFile) >> helper;
  fs::remove(pidFile);
  ASSERT_GT(helper, 0);
  ::kill(program, SIGKILL);
  int status = 0;
  ASSERT_EQ(program, ::waitpid(program, &status, 0));
  EXPECT_TRUE(EndsWithin(helper, 10)) << "the helper " << helper << " outlived its program";
}

// Limits of a run in a helper of its own (none of the pool's).
vrex::detail::IsolationLimits Unpooled()
{
  vrex::detail::IsolationLimits limits;
  limits.reuseHelper = false;
  return limits;
}

// Nothing of a helper can outlive its program: in its sandbox a helper
// starts no process (a fork, the helper's own process group or session
// are refused), so that its parent-death signal ends all of it.
TEST(vrexReaderProcessBoundary, AKilledProgramLeavesNothingOfItsHelperRunning)
{
  ::setenv("VREX_READER_TEST_SANDBOXED", "1", 1);
  const std::string file = PidFile("vrexReaderProcessSandboxedGrandchild");
  const auto results = vrex::detail::RunIsolated(StandIn, { "grandchild hold " + file }, Unpooled());
  ::unsetenv("VREX_READER_TEST_SANDBOXED");
  ASSERT_EQ(IsolatedResult::Failed, results[0].state) << results[0].value;
  EXPECT_EQ("fork: " + std::string(std::strerror(EPERM)), results[0].value);
  EXPECT_FALSE(fs::exists(file));
}

// A helper that ends while a child of its own (here a child in a session of
// its own, which the group's end does not reach) keeps its answer pipe
// open: the read ends as soon as the helper has, not when the child lets go.
TEST(vrexReaderProcessBoundary, AReadEndsWithItsHelperWhateverItsChildHolds)
{
  const std::string file = PidFile("vrexReaderProcessSessionGrandchild");
  const auto start = Clock::now();
  const auto results = vrex::detail::RunIsolated(StandIn, { "grandchild abort " + file + " session" }, Unpooled());
  const double seconds = SecondsSince(start);
  const pid_t grandchild = PidIn(file);
  ASSERT_GT(grandchild, 0);
  ASSERT_EQ(IsolatedResult::Stopped, results[0].state) << results[0].value;
  EXPECT_NE(std::string::npos, results[0].value.find("signal 6 (abort)")) << results[0].value;
  EXPECT_LT(seconds, 5.0);
  ::kill(grandchild, SIGKILL);
}

// The data files a helper names for its item (once each, beyond the files
// its limit counts already) extend the item's time by the rule of every
// read: here 1 s and 2 s for a file of 16 MB.
TEST(vrexReaderProcessBoundary, DataFilesAHelperNamesCountInItsTime)
{
  const fs::path data = fs::temp_directory_path() / ("vrexReaderProcessData." + std::to_string(::getpid()));
  {
    std::ofstream(data.string(), std::ios::binary) << std::string(std::size_t(16) << 20, 'd');
  }
  // A file of 1 TB that holds nothing (sparse) counts what it holds.
  const fs::path sparse = data.string() + ".sparse";
  {
    std::ofstream(sparse.string()) << "";
  }
  fs::resize_file(sparse, std::uint64_t(1) << 40);
  const std::string path = data.string();
  struct Case
  {
    std::string request;
    std::vector<std::string> counted;
    double limit;
  };
  const Case cases[] = {
    { "data files " + path, {}, 3 },
    { "data files " + path + " " + path, {}, 3 },
    { "data files " + path, { path }, 1 },
    { "data files /nonexistent/file", {}, 1 },
    { "data files " + sparse.string(), {}, 1 },
  };
  for (const Case& c : cases)
  {
    vrex::detail::IsolationLimits limits;
    limits.secondsPerItem = 1;
    limits.countedFiles = c.counted;
    const auto start = Clock::now();
    const auto results = vrex::detail::RunIsolated(StandIn, { c.request }, limits);
    const double seconds = SecondsSince(start);
    ASSERT_EQ(IsolatedResult::Stopped, results[0].state) << c.request;
    char said[64];
    std::snprintf(said, sizeof said, "the reader did not finish within %.0f s", c.limit);
    EXPECT_NE(std::string::npos, results[0].value.find(said)) << c.request << ": " << results[0].value;
    EXPECT_GE(seconds, c.limit - 0.05) << c.request;
    EXPECT_LT(seconds, c.limit + 1.5) << c.request;
  }
  fs::remove(data);
  fs::remove(sparse);
}

// A helper whose parent is gone before it could ask for its parent-death
// signal ends at once.
TEST(vrexReaderProcessBoundary, AHelperWhoseParentIsGoneEndsAtOnce)
{
  std::string parent = "VREX_READER_PARENT=1";
  std::vector<char*> environment{ &parent[0], nullptr };
  const pid_t helper = Spawn({ StandIn }, environment.data());
  ASSERT_GT(helper, 0);
  int status = 0;
  ASSERT_EQ(helper, ::waitpid(helper, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(3, WEXITSTATUS(status));
}

// Whether pid is a process of this program's that has ended and was not
// reaped.
bool IsZombie(pid_t pid)
{
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return false;
  const std::size_t end = line.rfind(')');
  return end != std::string::npos && line.size() > end + 2 && line[end + 2] == 'Z';
}

TEST(vrexReaderProcessBoundary, AnIdleHelperThatEndsIsReapedAtOnce)
{
  const auto results = vrex::detail::RunIsolated(StandIn, { "pid" });
  ASSERT_EQ(IsolatedResult::Done, results[0].state);
  const pid_t helper = static_cast<pid_t>(std::stol(results[0].value));
  ASSERT_EQ(0, ::kill(helper, SIGKILL));
  ASSERT_TRUE(EndsWithin(helper, 10));
  // The pool reaps it on its own, without another read (its reaping is
  // the pool thread's: polled here for at most 10 s).
  const auto start = Clock::now();
  while ((IsZombie(helper) || ::kill(helper, 0) == 0) && SecondsSince(start) < 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(IsZombie(helper));
  EXPECT_NE(0, ::kill(helper, 0));
}
} // namespace boundary
} // namespace
