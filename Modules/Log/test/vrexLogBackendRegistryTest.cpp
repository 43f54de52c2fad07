/*
 * Exercises the registry that hands log records to back ends. Records go through
 * DistributeToBackends to the registered recording back ends or, when none is registered, to a
 * console whose output CoutCapture collects. Registrations and disabled kinds outlive a single
 * call, so each test takes back what it registered or disabled; otherwise later tests would find a
 * changed registry or a pointer to a destroyed back end.
 */
#include "vrexLogBackendRegistry.h"
#include "vrexLogTestBackends.h"
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using vrex::LogBackendBase;
using vrex::LogLevel;
using vrex::LogMessage;
using crg::testing::CoutCapture;
using vrex::testing::RecordingBackend;
using vrex::testing::ScopedRegistration;

namespace
{
  LogMessage MakeMessage(const std::string& text, LogLevel level = LogLevel::Info)
  {
    LogMessage message(level, "some/file.cpp", 42, "SomeFunction");
    message.message = text;
    return message;
  }

  // Distribution trims the text in the record it is given, so it needs a modifiable local record
  // rather than a temporary.
  void Distribute(const std::string& text)
  {
    LogMessage message = MakeMessage(text);
    vrex::DistributeToBackends(message);
  }

  LogBackendBase::OutputType Kind(int value)
  {
    return static_cast<LogBackendBase::OutputType>(value);
  }

  // One input text and what must remain of it after trailing white space is cut.
  struct TrimCase
  {
    std::string text;
    std::string expected;
  };

  class TrailingWhiteSpace : public ::testing::TestWithParam<TrimCase>
  {
  };
}

// Checks both ends of the call: the caller's own record is changed in place, and the back end sees
// the same trimmed text. A text that becomes empty is still delivered, hence the count of 1.
TEST_P(TrailingWhiteSpace, IsRemovedFromTheCallersRecordBeforeDistribution)
{
  RecordingBackend backend;
  ScopedRegistration registration(&backend);

  LogMessage message = MakeMessage(GetParam().text);
  vrex::DistributeToBackends(message);

  EXPECT_EQ(message.message, GetParam().expected);
  ASSERT_EQ(backend.Count(), 1u);
  EXPECT_EQ(backend.Texts()[0], GetParam().expected);
}

// Blank, \t, \n, \v, \f and \r are cut at the end only; leading and inner ones stay. \x0e comes
// right after \r in the character set and marks the upper edge of that range. The last case passes
// explicit lengths, since a plain literal would end at the nul: five characters go in, the final
// blank is dropped, and four remain with the nul kept.
INSTANTIATE_TEST_SUITE_P(Texts, TrailingWhiteSpace,
                         ::testing::Values(TrimCase{"blank and line break \n", "blank and line break"},
                                           TrimCase{" \n \r\n", ""},
                                           TrimCase{"", ""},
                                           TrimCase{"\t\n\v\f\r ", ""},
                                           TrimCase{"  leading  and\tinner stay\r\n", "  leading  and\tinner stay"},
                                           TrimCase{"other control\x01", "other control\x01"},
                                           TrimCase{"shift out\x0e", "shift out\x0e"},
                                           TrimCase{std::string("nul\0 ", 5), std::string("nul\0", 4)}));

// Uses a different value in each field so that swapped fields would show. The text has no trailing
// white space, so it too must arrive as it was.
TEST(LogBackendRegistry, RecordReachesBackendUnchangedApartFromTheText)
{
  RecordingBackend backend;
  ScopedRegistration registration(&backend);

  LogMessage message(LogLevel::Fatal, "path/a.cpp", 7, "Func");
  message.moduleName = "Module";
  message.category = "Cat";
  message.message = "text";
  vrex::DistributeToBackends(message);

  const auto received = backend.Messages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].level, LogLevel::Fatal);
  EXPECT_EQ(received[0].filePath, "path/a.cpp");
  EXPECT_EQ(received[0].lineNumber, 7);
  EXPECT_EQ(received[0].functionName, "Func");
  EXPECT_EQ(received[0].moduleName, "Module");
  EXPECT_EQ(received[0].category, "Cat");
  EXPECT_EQ(received[0].message, "text");
}

TEST(LogBackendRegistry, RecordConstructorLeavesTheLaterFieldsEmpty)
{
  // The line number is stored as given, without a range check, so -3 comes back as -3.
  const LogMessage message(LogLevel::Debug, "f.cpp", -3, "g");
  EXPECT_EQ(message.level, LogLevel::Debug);
  EXPECT_EQ(message.filePath, "f.cpp");
  EXPECT_EQ(message.lineNumber, -3);
  EXPECT_EQ(message.functionName, "g");
  EXPECT_TRUE(message.moduleName.empty());
  EXPECT_TRUE(message.category.empty());
  EXPECT_TRUE(message.message.empty());

  const LogMessage fromNull(LogLevel::Info, nullptr, 0, nullptr);
  EXPECT_TRUE(fromNull.filePath.empty());
  EXPECT_TRUE(fromNull.functionName.empty());
}

// The blank and line break at the end of the input are trimmed and the console adds its own line
// break, so the searched text ends in exactly one. The leading bracket closes the elapsed time of
// an Info line.
TEST(LogBackendRegistry, WithoutBackendTheConsolePrintsTheMessage)
{
  CoutCapture capture;
  Distribute("printed by the console \n");
  const std::string text = capture.Text();
  EXPECT_NE(text.find("] printed by the console\n"), std::string::npos) << text;
}

TEST(LogBackendRegistry, RegisteredBackendReplacesTheConsoleAtTheNextMessage)
{
  CoutCapture capture;
  Distribute("before registration");
  ASSERT_NE(capture.Text().find("before registration"), std::string::npos);

  // The back end is declared outside the block so that its records can still be read after the
  // registration has ended.
  RecordingBackend backend;
  {
    ScopedRegistration registration(&backend);
    Distribute("after registration");
    Distribute("once more");
  }
  // The capture covers the whole test, so a missing text proves that the console was bypassed
  // while the back end was registered.
  EXPECT_EQ(capture.Text().find("after registration"), std::string::npos);
  EXPECT_EQ(capture.Text().find("once more"), std::string::npos);
  EXPECT_EQ(backend.Texts(), (std::vector<std::string>{"after registration", "once more"}));

  // With the last back end gone, the next message installs the console again.
  Distribute("after removal");
  EXPECT_NE(capture.Text().find("after removal"), std::string::npos);
  EXPECT_EQ(backend.Count(), 2u);
}

// Registration does not filter duplicates: two entries give two deliveries of one record. A single
// unregister call removes both, which leaves the registry empty, so the next record goes to the
// console and the count stays at 2.
TEST(LogBackendRegistry, BackendRegisteredTwiceReceivesTwiceAndOneUnregisterRemovesBoth)
{
  RecordingBackend backend;
  vrex::RegisterBackend(&backend);
  vrex::RegisterBackend(&backend);
  Distribute("twice");
  EXPECT_EQ(backend.Texts(), (std::vector<std::string>{"twice", "twice"}));

  vrex::UnregisterBackend(&backend);
  CoutCapture capture;
  Distribute("not any more");
  EXPECT_EQ(backend.Count(), 2u);
  EXPECT_NE(capture.Text().find("not any more"), std::string::npos);
}

// Disabling is a state and not a counter: after two disable calls a single enable call is enough.
TEST(LogBackendRegistry, DisabledConsoleKindSilencesTheAutomaticConsole)
{
  const auto console = LogBackendBase::Console;
  EXPECT_TRUE(vrex::IsBackendEnabled(console));

  vrex::DisableBackends(console);
  vrex::DisableBackends(console);
  EXPECT_FALSE(vrex::IsBackendEnabled(console));
  {
    CoutCapture capture;
    Distribute("silenced");
    EXPECT_EQ(capture.Text().find("silenced"), std::string::npos) << capture.Text();
  }
  // Distributing a record while the kind is disabled must not switch it back on.
  EXPECT_FALSE(vrex::IsBackendEnabled(console));

  vrex::EnableBackends(console);
  EXPECT_TRUE(vrex::IsBackendEnabled(console));
  CoutCapture capture;
  Distribute("audible again");
  EXPECT_NE(capture.Text().find("audible again"), std::string::npos);
}

// Both back ends stay registered throughout; only delivery to kind 5 is suspended. The record sent
// meanwhile is not kept for later, so that back end ends up with "both" alone.
TEST(LogBackendRegistry, DisablingAKindSkipsOnlyBackendsOfThatKind)
{
  RecordingBackend five(Kind(5));
  RecordingBackend seven(Kind(7));
  ScopedRegistration r5(&five);
  ScopedRegistration r7(&seven);

  vrex::DisableBackends(Kind(5));
  Distribute("only seven");
  vrex::EnableBackends(Kind(5));
  // A repeated enable call must not cause a second delivery.
  vrex::EnableBackends(Kind(5));
  Distribute("both");

  EXPECT_EQ(five.Texts(), (std::vector<std::string>{"both"}));
  EXPECT_EQ(seven.Texts(), (std::vector<std::string>{"only seven", "both"}));
}

// Kinds need no prior announcement: numbers no back end uses, even a negative one, count as
// enabled. This also relies on the other tests enabling again what they disabled.
TEST(LogBackendRegistry, KindsNeverDisabledAreEnabled)
{
  for (int kind : {0, 1, 2, 99, -4})
  {
    EXPECT_TRUE(vrex::IsBackendEnabled(Kind(kind))) << kind;
  }
}

// Surrounds one valid registration with calls that must be ignored, then checks that the valid
// back end still gets the record exactly once.
TEST(LogBackendRegistry, NullAndUnknownBackendsChangeNothing)
{
  RecordingBackend backend;
  ScopedRegistration registration(&backend);
  vrex::RegisterBackend(nullptr);
  RecordingBackend neverRegistered;
  vrex::UnregisterBackend(&neverRegistered);
  vrex::UnregisterBackend(nullptr);

  Distribute("still delivered");
  EXPECT_EQ(backend.Texts(), (std::vector<std::string>{"still delivered"}));
  EXPECT_EQ(neverRegistered.Count(), 0u);
}

namespace
{
  // Fails on each record, to show that the error stays inside the distribution.
  class ThrowingBackend : public LogBackendBase
  {
  public:
    void ProcessMessage(const LogMessage&) override { throw std::runtime_error("broken back end"); }
    OutputType GetOutputType() const override { return static_cast<OutputType>(31); }
  };

  // Logs a second record and removes a companion back end from inside its own
  // ProcessMessage, which must neither dead-lock nor reach the removed one.
  class ReentrantBackend : public LogBackendBase
  {
  public:
    explicit ReentrantBackend(LogBackendBase* victim) : m_Victim(victim) {}
    void ProcessMessage(const LogMessage& message) override
    {
      // Only the outer record triggers the nested one; without this check the nested call would
      // log again without end.
      if (message.message == "outer")
      {
        // Logging comes before the removal, so the victim still receives "inner" but is gone when
        // the outer distribution would reach it.
        Distribute("inner");
        vrex::UnregisterBackend(m_Victim);
      }
    }
    OutputType GetOutputType() const override { return static_cast<OutputType>(32); }

  private:
    LogBackendBase* m_Victim;
  };
}

// The failing back end is registered first, so the recording one is served only if distribution
// goes on after the exception. The caller must not see the exception either.
TEST(LogBackendRegistry, ThrowingBackendDoesNotKeepTheRecordFromOthers)
{
  ThrowingBackend broken;
  RecordingBackend backend;
  ScopedRegistration r1(&broken);
  ScopedRegistration r2(&backend);
  EXPECT_NO_THROW(Distribute("delivered"));
  EXPECT_EQ(backend.Texts(), (std::vector<std::string>{"delivered"}));
}

// Registration order is first, reentrant, victim. "outer" reaches first, then reentrant, which
// sends "inner" to first and victim and removes the victim. The outer pass must then skip the
// victim although it was registered when that pass began, and "later" no longer reaches it.
TEST(LogBackendRegistry, BackendMayLogAndUnregisterFromInsideProcessMessage)
{
  RecordingBackend first;
  RecordingBackend victim;
  ReentrantBackend reentrant(&victim);
  ScopedRegistration r1(&first);
  ScopedRegistration r2(&reentrant);
  // Registered by hand instead of through a scope guard, because the reentrant back end ends this
  // registration in the middle of the test.
  vrex::RegisterBackend(&victim);

  Distribute("outer");
  Distribute("later");

  EXPECT_EQ(first.Texts(), (std::vector<std::string>{"outer", "inner", "later"}));
  // The victim got the nested record before it was removed, nothing after.
  EXPECT_EQ(victim.Texts(), (std::vector<std::string>{"inner"}));
  // Does nothing if the removal worked; if it did not, this keeps a pointer to the local object
  // out of the registry.
  vrex::UnregisterBackend(&victim);
}
