/*
 * Starts the test program again as a child process to check what the logbook leaves on disk once a
 * process has ended. The parent test passes a directory and a run name through two environment
 * variables and runs the child twice, one after the other. In the child, WriterRun finds the
 * variables and logs from several threads, through an exception macro and during static
 * destruction. The parent then parses the common log file and checks the number, content and order
 * of the entries.
 */
#include "crgExceptionObject.h"
#include "crgLogbook.h"
#include "crgLogbookTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

using PriorityLevel = itk::LoggerBaseEnums::PriorityLevel;

namespace
{
  constexpr int threadCount = 8;
  constexpr int messagesPerThread = 250;
  const char* const writerDirVariable = "CRG_LOGBOOK_WRITER_DIR";
  const char* const writerRunVariable = "CRG_LOGBOOK_WRITER_RUN";

  // The trailing characters have a special meaning in XML, so an equal text after parsing shows
  // that they were escaped and restored correctly.
  std::string messageText(const std::string& run, int thread, int index)
  {
    return "run " + run + " thread " + std::to_string(thread) + " message " + std::to_string(index) +
           " <&> '\"";
  }

  /** Runs this test program again as a writer process in the given directory. */
  int runWriterProcess(const std::string& directory, const std::string& run)
  {
    std::vector<std::string> environment;
    // The array given to posix_spawn() replaces the child's environment completely, so the current
    // one is copied first.
    for (char** e = environ; *e != nullptr; ++e)
    {
      environment.emplace_back(*e);
    }
    environment.push_back(std::string(writerDirVariable) + "=" + directory);
    environment.push_back(std::string(writerRunVariable) + "=" + run);
    std::vector<char*> envp;
    // The pointers are taken only after the last push_back(): a growing vector moves its strings,
    // which can invalidate pointers to their characters. The list has to end with a null pointer.
    for (auto& e : environment)
    {
      envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LogbookProcess.WriterRun";
    char* argv[] = { program.data(), filter.data(), nullptr };
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
    {
      return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Yields the child's exit code, or -1 if it was ended by a signal, the same value as for a
    // failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
} // namespace

/** The writer half: only active when started by ConcurrentRunsAppendWellFormedEntries.
 * It does not flush: process exit has to write everything, also what is
 * logged during the exit. */
TEST(LogbookProcess, WriterRun)
{
  const char* directory = std::getenv(writerDirVariable);
  const char* run = std::getenv(writerRunVariable);
  if (directory == nullptr || run == nullptr)
  {
    GTEST_SKIP() << "only runs as writer process";
  }
  ASSERT_EQ(0, chdir(directory));

  // Destroyed at exit after the logbook has released its implementation: its
  // entry must still reach the file.
  struct LateWriter
  {
    std::string directory;
    std::string text;
    ~LateWriter()
    {
      // The test main has left the working directory by now.
      if (chdir(directory.c_str()) == 0)
      {
        crg::core::Logbook::write(PriorityLevel::WARNING, text);
      }
    }
  };
  // Being static, it is destroyed at process exit and not at the end of the test.
  static LateWriter lateWriter{ directory, std::string("late entry of run ") + run };

  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
  {
    threads.emplace_back([t, run]() {
      for (int i = 0; i < messagesPerThread; ++i)
      {
        crg::core::Logbook::write(PriorityLevel::INFO, messageText(run, t, i));
      }
    });
  }
  for (auto& thread : threads)
  {
    thread.join();
  }
  const std::string runText = run;
  // The macro logs as well as throws; the parent looks for the CRITICAL entry this leaves behind.
  EXPECT_THROW(crgGenericDefaultExceptionMacro(<< "raised in run " << runText << " <&>"),
               crg::core::ExceptionObject);
}

TEST(LogbookProcess, ConcurrentRunsAppendWellFormedEntries)
{
  // Keeps a writer process from starting writers of its own.
  if (std::getenv(writerDirVariable) != nullptr)
  {
    GTEST_SKIP();
  }
  const std::string directory = std::filesystem::current_path().string();
  ASSERT_EQ(0, runWriterProcess(directory, "1"));
  ASSERT_EQ(0, runWriterProcess(directory, "2"));

  // Parsed by expat: throws unless the wrapped file is well-formed.
  std::vector<crg::testing::LogEntry> entries;
  ASSERT_NO_THROW(entries = crg::testing::parseLogFile("Coregis.log"));
  // 8 threads with 250 messages each, plus the exception and the late entry, make 2002 entries per
  // run and 4004 in total. The count covers the whole file, so it must hold nothing from before.
  const std::size_t perRun = threadCount * messagesPerThread + 2;
  ASSERT_EQ(2 * perRun, entries.size());

  for (int runIndex = 0; runIndex < 2; ++runIndex)
  {
    const std::string run = std::to_string(runIndex + 1);
    // Holds for each thread the index of the message expected next. Threads may interleave freely,
    // but within one thread a lost, repeated or reordered message finds no match.
    std::vector<int> nextIndex(threadCount, 0);
    int exceptions = 0;
    int lateEntries = 0;
    // The first run covers entries 0 to 2001, the second 2002 to 4003.
    for (std::size_t k = runIndex * perRun; k < (runIndex + 1) * perRun; ++k)
    {
      const auto& entry = entries[k];
      if (entry.attributes.at("priorityLevel") == "CRITICAL")
      {
        ++exceptions;
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(0u, entry.text.rfind("Throw exception: ", 0));
        EXPECT_NE(std::string::npos, entry.text.find("Exception: raised in run " + run + " <&>"));
        EXPECT_NE(std::string::npos, entry.text.find("unkown"));
        continue;
      }
      if (entry.attributes.at("priorityLevel") == "WARNING")
      {
        ++lateEntries;
        EXPECT_EQ("late entry of run " + run, entry.text);
        EXPECT_EQ((runIndex + 1) * perRun - 1, k) << "the late entry comes last";
        continue;
      }
      EXPECT_EQ("INFO", entry.attributes.at("priorityLevel"));
      // Entries of one thread keep their order; run 1 comes entirely first.
      bool matched = false;
      for (int t = 0; t < threadCount && !matched; ++t)
      {
        if (nextIndex[t] < messagesPerThread && entry.text == messageText(run, t, nextIndex[t]))
        {
          ++nextIndex[t];
          matched = true;
        }
      }
      EXPECT_TRUE(matched) << "unexpected entry " << k << ": " << entry.text;
    }
    EXPECT_EQ(1, exceptions);
    EXPECT_EQ(1, lateEntries);
    for (int t = 0; t < threadCount; ++t)
    {
      EXPECT_EQ(messagesPerThread, nextIndex[t]) << "run " << run << " thread " << t;
    }
  }
}
