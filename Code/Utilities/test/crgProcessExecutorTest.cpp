/*
 * Checks ProcessExecutor against real child processes, mostly small shell scripts run from the
 * test's current directory. The usual path is the same: a collector observes an executor, execute
 * blocks while the child's output arrives as events, and the test then compares the joined text,
 * the return value and the exit value. Further tests cover the working directory, shared output,
 * an exception thrown by an observer, debug traces and starts beside busy threads. Several tests
 * leave files such as pid.txt or shared.txt in the current directory, so it must be writable.
 */
#include "crgProcessExecutor.h"

#include "crgLogbook.h"
#include "crgTestSupport.h"

#include "crgBackgroundThreads.h"

#include "itkCommand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

using crg::events::ExternalProcessOutputEvent;
using crg::events::ExternalProcessStdErrEvent;
using crg::events::ExternalProcessStdOutEvent;
using crg::utilities::ProcessExecutor;

namespace fs = std::filesystem;

namespace
{
  /** Collects the output events of an executor. */
  struct OutputCollector
  {
    std::string out;
    std::string err;
    int outEvents = 0;
    int errEvents = 0;
    // Optional hook that runs inside execute, on its calling thread; an exception thrown here
    // travels out through InvokeEvent and ends the run.
    std::function<void()> onEvent;

    // The command keeps only a raw pointer to this collector, so the collector must stay at its
    // address for as long as the executor can send output events.
    void attach(ProcessExecutor* executor)
    {
      auto command = itk::CStyleCommand::New();
      command->SetClientData(this);
      command->SetCallback(&OutputCollector::callback);
      // Observing the base event is enough for both streams, because an ITK observer also receives
      // events derived from the one it registered for.
      executor->AddObserver(ExternalProcessOutputEvent(), command);
    }

    // Sorts chunks by the event's dynamic type. The text is appended before the hook runs, so a
    // chunk is kept even when the hook throws on it.
    static void callback(itk::Object*, const itk::EventObject& event, void* clientData)
    {
      auto* self = static_cast<OutputCollector*>(clientData);
      if (const auto* e = dynamic_cast<const ExternalProcessStdOutEvent*>(&event))
      {
        EXPECT_EQ(e->getData(), nullptr);
        self->out += e->getComment();
        ++self->outEvents;
      }
      else if (const auto* e = dynamic_cast<const ExternalProcessStdErrEvent*>(&event))
      {
        self->err += e->getComment();
        ++self->errEvents;
      }
      if (self->onEvent)
      {
        self->onEvent();
      }
    }
  };

  // Signal 0 sends nothing and only asks whether the process can be signalled.
  bool processExists(pid_t pid)
  {
    // A zombie still exists for kill(); only a reaped child is gone.
    return ::kill(pid, 0) == 0;
  }
} // namespace

TEST(ProcessExecutor, Construction)
{
  ProcessExecutor::Pointer executor = ProcessExecutor::New();
  EXPECT_STREQ(executor->GetNameOfClass(), "ProcessExecutor");
  EXPECT_EQ(executor->getExitValue(), 0);
  EXPECT_FALSE(executor->getSharedOutputPipes());

  // Moves the flag away from its default, so that a CreateAnother which copied settings would show
  // up below.
  executor->setSharedOutputPipes(true);
  auto another = executor->CreateAnother();
  auto* fresh = dynamic_cast<ProcessExecutor*>(another.GetPointer());
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->getSharedOutputPipes());
}

TEST(ProcessExecutor, RunsCommandLines)
{
  struct Case
  {
    const char* name;
    std::vector<std::string> commandLine;
    bool normalEnd;
    // Compared only after a normal end, since execute leaves the stored exit value untouched when
    // it returns false.
    int exitValue;
    std::string out;
    std::string err;
  };
  // The last two rows fail at different places: the shell that kills itself starts but does not
  // exit normally, while the missing program already makes posix_spawn report an error.
  const std::vector<Case> cases = {
    { "stdout and exit code", { "/bin/sh", "-c", "printf abc; exit 3" }, true, 3, "abc", "" },
    { "stderr", { "/bin/sh", "-c", "printf err >&2" }, true, 0, "", "err" },
    { "both streams", { "/bin/sh", "-c", "printf o1; printf e1 >&2; printf o2" }, true, 0, "o1o2", "e1" },
    { "false", { "/bin/false" }, true, 1, "", "" },
    { "arguments are passed unsplit", { "/bin/echo", "a  b", "c" }, true, 0, "a  b c\n", "" },
    { "killed by a signal", { "/bin/sh", "-c", "kill -9 $$" }, false, 0, "", "" },
    { "missing program", { "/nonexistent/program" }, false, 0, "", "" },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // A new executor for each case keeps an exit value from carrying over into the next one.
    ProcessExecutor::Pointer executor = ProcessExecutor::New();
    OutputCollector collector;
    collector.attach(executor);
    EXPECT_EQ(executor->execute(".", c.commandLine), c.normalEnd);
    if (c.normalEnd)
    {
      EXPECT_EQ(executor->getExitValue(), c.exitValue);
    }
    EXPECT_EQ(collector.out, c.out);
    EXPECT_EQ(collector.err, c.err);
  }
}

// One read takes at most 65536 bytes, so 300000 bytes need at least five reads; the joined text
// shows that no chunk is lost, repeated or out of order. Only one event is demanded, as the chunk
// sizes are up to the pipe.
TEST(ProcessExecutor, ChunksJoinToTheWholeOutput)
{
  ProcessExecutor::Pointer executor = ProcessExecutor::New();
  OutputCollector collector;
  collector.attach(executor);
  ASSERT_TRUE(executor->execute(".", { "/bin/sh", "-c", "head -c 300000 /dev/zero | tr '\\0' a" }));
  EXPECT_EQ(collector.out, std::string(300000, 'a'));
  EXPECT_GE(collector.outEvents, 1);
}

TEST(ProcessExecutor, RunsInTheWorkingDirectory)
{
  fs::create_directory("work");
  ProcessExecutor::Pointer executor = ProcessExecutor::New();
  OutputCollector collector;
  collector.attach(executor);
  ASSERT_TRUE(executor->execute("work", { "/bin/sh", "-c", "pwd" }));
  // The last character is the newline printed by pwd. The expected path is made absolute and free
  // of links, as the shell reports it.
  EXPECT_EQ(fs::path(collector.out.substr(0, collector.out.size() - 1)), fs::canonical("work"));
}

TEST(ProcessExecutor, BareExecutableNameIsTakenFromTheWorkingDirectory)
{
  fs::create_directory("tools");
  {
    // The inner block closes the stream before the run; a script still open for writing could be
    // incomplete or refused by the system.
    std::ofstream script("tools/tool");
    script << "#!/bin/sh\nprintf 'tool:%s' \"$1\"\n";
  }
  // A newly written file has no execute permission, and without it the start would fail.
  fs::permissions("tools/tool", fs::perms::owner_all);

  ProcessExecutor::Pointer executor = ProcessExecutor::New();
  OutputCollector collector;
  collector.attach(executor);
  // The name becomes "./tool" and is looked up after the child has changed to tools, so it finds
  // tools/tool. The argument with a space arrives as a single $1.
  EXPECT_TRUE(executor->execute("tools", "tool", { "x y" }));
  EXPECT_EQ(collector.out, "tool:x y");

  // A bare name is not searched on the path.
  EXPECT_FALSE(executor->execute(".", "sh", { "-c", "exit 0" }));
  EXPECT_TRUE(executor->execute(".", "/bin/sh", { "-c", "exit 4" }));
  EXPECT_EQ(executor->getExitValue(), 4);
}

TEST(ProcessExecutor, ExecutableNames)
{
  struct Case
  {
    const char* name;
    const char* expected;
  };
  // The last row shows that a backslash also counts as a directory separator, so such a name gets
  // no "./" in front.
  const Case cases[] = {
    { "tool", "./tool" }, { "bin/tool", "bin/tool" }, { "/usr/bin/tool", "/usr/bin/tool" },
    { "./tool", "./tool" }, { "..\\bin\\tool.exe", "..\\bin\\tool.exe" },
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(ProcessExecutor::getOSDependendExecutableName(c.name), c.expected) << c.name;
  }
}

TEST(ProcessExecutor, SharedOutputPipesSendNoEvents)
{
  ProcessExecutor::Pointer executor = ProcessExecutor::New();
  const auto before = executor->GetMTime();
  executor->setSharedOutputPipes(false);
  // Setting the value already held must not touch the modification time; only a real change calls
  // Modified.
  EXPECT_EQ(executor->GetMTime(), before);
  executor->setSharedOutputPipes(true);
  EXPECT_GT(executor->GetMTime(), before);
  EXPECT_TRUE(executor->getSharedOutputPipes());

  OutputCollector collector;
  collector.attach(executor);

  // The child writes straight into this process's standard output; catch it
  // in a file for the duration of the run.
  std::fflush(stdout);
  // A second descriptor keeps the test's own standard output open, so that it can be put back
  // after the run.
  const int savedStdout = ::dup(STDOUT_FILENO);
  const int file = ::open("shared.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ::dup2(file, STDOUT_FILENO);
  ::close(file);
  const bool ok = executor->execute(".", { "/bin/sh", "-c", "printf shared" });
  ::dup2(savedStdout, STDOUT_FILENO);
  ::close(savedStdout);

  // Checked only after the restore, so that a failure message goes to the real output and not into
  // shared.txt.
  EXPECT_TRUE(ok);
  EXPECT_EQ(collector.outEvents + collector.errEvents, 0);
  EXPECT_EQ(crg::testing::readFile("shared.txt"), "shared");
}

TEST(ProcessExecutor, ObserverExceptionStopsAndReapsTheChild)
{
  ProcessExecutor::Pointer executor = ProcessExecutor::New();
  OutputCollector collector;
  collector.onEvent = []() { throw std::runtime_error("observer gave up"); };
  collector.attach(executor);

  const auto start = std::chrono::steady_clock::now();
  try
  {
    // The process id is on disk before the x that triggers the exception. The exec keeps that id
    // for sleep, so the file names the very process that has to be gone.
    executor->execute(".", { "/bin/sh", "-c", "echo $$ > pid.txt; printf x; exec sleep 30" });
    FAIL() << "no exception";
  }
  catch (const std::runtime_error& e)
  {
    EXPECT_STREQ(e.what(), "observer gave up");
  }
  // Far below the 30 seconds of the sleep, so passing means the child was killed and not waited
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  const pid_t pid = static_cast<pid_t>(std::stol(crg::testing::readFile("pid.txt")));
  EXPECT_FALSE(processExists(pid)) << "child " << pid << " still exists";

  // The executor can run again afterwards.
  collector.onEvent = nullptr;
  EXPECT_TRUE(executor->execute(".", { "/bin/sh", "-c", "printf again" }));
  // The x comes from the aborted run, whose chunk was collected before the hook threw.
  EXPECT_EQ(collector.out, "xagain");
}

TEST(ProcessExecutor, SetterAndGetterTraceInDebugMode)
{
  crg::core::Logbook::setLogbookToDebugMode();
  ProcessExecutor::Pointer executor = ProcessExecutor::New();
  executor->setSharedOutputPipes(true); // debug flag off: no trace
  executor->DebugOn();
  executor->setSharedOutputPipes(false);
  executor->setSharedOutputPipes(true);
  executor->getSharedOutputPipes();
  // The log is read back from its file, so pending lines have to be written out first.
  crg::core::Logbook::flush();
  crg::core::Logbook::setLogbookToInfoMode();

  const std::string log = crg::testing::readFile("Coregis.log");
  auto count = [&log](const std::string& text) {
    int n = 0;
    for (auto pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1))
    {
      ++n;
    }
    return n;
  };
  // The setter traces before it compares, but only with the debug flag on. Of the three calls the
  // first is silent, which leaves one trace for 0 and one for 1.
  EXPECT_EQ(count("setting SharedOutputPipes to 0"), 1) << log;
  EXPECT_EQ(count("setting SharedOutputPipes to 1"), 1) << log;
  EXPECT_EQ(count("returning SharedOutputPipes of 1"), 1) << log;
  EXPECT_NE(log.find("ProcessExecutor ("), std::string::npos);
}

TEST(ProcessExecutor, EventClasses)
{
  // A non-null data pointer, unlike the null one the executor sends, shows that the events carry
  // and copy it.
  int marker = 0;
  ExternalProcessStdOutEvent out(&marker, "chunk");
  ExternalProcessStdErrEvent err(nullptr, "e");
  ExternalProcessOutputEvent any;

  EXPECT_STREQ(out.GetEventName(), "ExternalProcessStdOutEvent");
  EXPECT_STREQ(err.GetEventName(), "ExternalProcessStdErrEvent");

  // CheckEvent asks whether the argument is of the receiver's type or derived from it: the base
  // accepts both streams, while a stream event accepts neither its sibling nor the base.
  EXPECT_TRUE(out.CheckEvent(&out));
  EXPECT_FALSE(out.CheckEvent(&err));
  EXPECT_FALSE(err.CheckEvent(&out));
  EXPECT_FALSE(out.CheckEvent(&any));
  EXPECT_TRUE(any.CheckEvent(&out));
  EXPECT_TRUE(any.CheckEvent(&err));
  crg::core::EventObject base(nullptr, "");
  EXPECT_TRUE(base.CheckEvent(&out));

  // MakeObject hands over a new object that the caller must delete, hence the unique_ptr.
  std::unique_ptr<itk::EventObject> copy(out.MakeObject());
  auto* typed = dynamic_cast<ExternalProcessStdOutEvent*>(copy.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->getComment(), "chunk");
  EXPECT_EQ(typed->getData(), &marker);
}

namespace
{
  // At namespace scope because the handler must be a plain function pointer and cannot capture;
  // atomic because a fork may come from any thread.
  std::atomic<int> forkHandlerRuns{ 0 };
}

// ITK's thread pool joins its threads in a fork handler, which waits for as
// long as other threads keep the pool busy: programs start without fork
// handlers, as fast beside six threads running ITK filters as alone.
TEST(ProcessExecutor, StartsBesideABusyITKThreadPoolWithoutForkHandlers)
{
  // Registered as the prepare handler, which runs in the parent before a fork. It cannot be
  // unregistered and stays for the rest of the process.
  ASSERT_EQ(0, ::pthread_atfork([]() { ++forkHandlerRuns; }, nullptr, nullptr));
  crg::testing::BackgroundThreads busy(
    6, [](unsigned int, unsigned long) { crg::testing::BackgroundThreads::filterInITKThreadPool(); });
  // The pool is busy before the first start (each thread has done a round).
  ASSERT_TRUE(busy.waitForRounds(6));
  for (int run = 0; run < 20; ++run)
  {
    ProcessExecutor::Pointer executor = ProcessExecutor::New();
    OutputCollector collector;
    collector.attach(executor);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(executor->execute(".", { "/bin/sh", "-c", "printf run" }));
    // A generous limit per start: it tolerates a loaded machine but catches a start that waits for
    // the pool to become idle.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << run;
    EXPECT_EQ(collector.out, "run");
  }
  // ... and goes on after the last: no start held its threads up.
  EXPECT_TRUE(busy.waitForRounds(busy.rounds() + 6));
  EXPECT_EQ(forkHandlerRuns.load(), 0);
}
