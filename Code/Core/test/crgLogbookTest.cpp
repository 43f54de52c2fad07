/*
 * Drives the logbook through its static functions and reads the result back, either from log files
 * in the working directory or from a capturing output. The state is shared by the whole process,
 * so the fixture drops the implementation, restores name and mode and deletes the files around the
 * tests. The first tests check the form of an entry, the later ones what happens to files,
 * outputs, the ITK window and running writers when the implementation is replaced. Entries have to
 * be flushed before they are read.
 */
#include "crgExceptionObject.h"
#include "crgLogbook.h"
#include "crgLogbookImplementation.h"
#include "crgLogbookTestSupport.h"
#include "crgPropertyMacros.h"

#include "itkOutputWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

using namespace crg::core;
using crg::testing::CapturingLogOutput;
using crg::testing::LogEntry;
using crg::testing::parseLogFile;
using PriorityLevel = itk::LoggerBaseEnums::PriorityLevel;

namespace fs = std::filesystem;

/** Every test starts with an unstarted logbook on the default file name, in
 * info mode, with no log files in the working directory. */
class LogbookTest : public ::testing::Test
{
protected:
  // Runs on both sides of a test: before it, so that files left by an aborted run add no entries,
  // and after it, so that later suites in the process do not inherit the logbook.
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  // The implementation goes first. With none in place the name and the mode are merely stored, so
  // no log file is opened while the directory is being cleaned.
  static void reset()
  {
    Logbook::swapImplementations(nullptr);
    Logbook::setDefaultLogFileName("Coregis.log");
    Logbook::setLogbookToInfoMode();
    // A file name newly used by a test of this fixture must be added here. Existing files are
    // appended to, so a leftover would change the entry counts.
    for (const char* name : { "Coregis.log", "other.log", "second.log", "a.log", "b.log" })
    {
      std::error_code ec;
      // One test puts a directory in the place of the log file, which remove_all deletes as well.
      // The overload with an error code does not throw on a file system error, and a missing file
      // is no error.
      fs::remove_all(name, ec);
    }
  }

  // Flushes, then parses the whole file. A second call in the same test returns the earlier
  // entries again, so expected counts and indices refer to the file from its beginning.
  static std::vector<LogEntry> entriesOf(const std::string& file)
  {
    Logbook::flush();
    return parseLogFile(file);
  }
};

// Shows that the start is lazy: the logbook counts as initialized from the first write on, and
// that write also creates the file.
TEST_F(LogbookTest, FirstWriteCreatesTheDefaultFileWithOneEntry)
{
  EXPECT_FALSE(Logbook::isInitialized());
  Logbook::write(PriorityLevel::CRITICAL, "first message");
  EXPECT_TRUE(Logbook::isInitialized());
  EXPECT_TRUE(fs::exists("Coregis.log"));

  const auto entries = entriesOf("Coregis.log");
  ASSERT_EQ(1u, entries.size());
  const LogEntry& entry = entries[0];
  EXPECT_EQ("first message", entry.text);
  EXPECT_EQ("CRITICAL", entry.attributes.at("priorityLevel"));
  EXPECT_EQ("", entry.attributes.at("logger"));
  // The pattern fixes digits and separators alone, so it does not tell which of the first two
  // numbers is the day.
  EXPECT_TRUE(std::regex_match(entry.attributes.at("datetime"),
                               std::regex(R"(\d\d/\d\d/\d\d\d\d \d\d:\d\d:\d\d)")))
    << entry.attributes.at("datetime");
  const std::string& timestamp = entry.attributes.at("timestamp");
  // std::stod stops at the first character that does not belong to the number. "12.5x" would give
  // 12.5 with 4 of 5 characters consumed, so the comparison of the sizes proves that the whole
  // attribute is numeric.
  std::size_t consumed = 0;
  EXPECT_GT(std::stod(timestamp, &consumed), 0.0);
  EXPECT_EQ(timestamp.size(), consumed);
  // The four are datetime, timestamp, priorityLevel and logger. An attribute added to the format
  // fails here.
  EXPECT_EQ(4u, entry.attributes.size());

  // Raw form: no separator, no root element.
  const std::string raw = crg::testing::readFileIfExists("Coregis.log");
  // rfind with position 0 can match at the very start or not at all, which makes it a "starts
  // with" test. The same idiom is used further below.
  EXPECT_EQ(0u, raw.rfind("<logentry datetime='", 0));
  EXPECT_NE(std::string::npos, raw.find("' priorityLevel='CRITICAL' logger=''>first message</logentry>"));
}

TEST_F(LogbookTest, ExistingFileIsAppendedTo)
{
  {
    // The enclosing block closes this stream, so the old entry is on disk before the logbook opens
    // the file.
    std::ofstream previous("Coregis.log");
    previous << "<logentry datetime='01/01/2020 00:00:00' timestamp='1' priorityLevel='INFO' "
                "logger=''>old</logentry>";
  }
  Logbook::write(PriorityLevel::WARNING, "new");
  const auto entries = entriesOf("Coregis.log");
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ("old", entries[0].text);
  EXPECT_EQ("new", entries[1].text);
  EXPECT_EQ("WARNING", entries[1].attributes.at("priorityLevel"));
}

// The fixture has set info mode before the start, yet DEBUG and NOTSET entries are expected as
// well: a mode stored before the start does not filter direct writes.
TEST_F(LogbookTest, EveryLevelIsNamed)
{
  const std::vector<std::pair<PriorityLevel, std::string>> levels = {
    { PriorityLevel::MUSTFLUSH, "MUSTFLUSH" }, { PriorityLevel::FATAL, "FATAL" },
    { PriorityLevel::CRITICAL, "CRITICAL" },   { PriorityLevel::WARNING, "WARNING" },
    { PriorityLevel::INFO, "INFO" },           { PriorityLevel::DEBUG, "DEBUG" },
    { PriorityLevel::NOTSET, "NOTSET" },
  };
  for (const auto& level : levels)
  {
    Logbook::write(level.first, "level " + level.second);
  }
  const auto entries = entriesOf("Coregis.log");
  ASSERT_EQ(levels.size(), entries.size());
  for (std::size_t i = 0; i < levels.size(); ++i)
  {
    EXPECT_EQ(levels[i].second, entries[i].attributes.at("priorityLevel"));
    EXPECT_EQ("level " + levels[i].second, entries[i].text);
  }
}

// Writes texts that look like markup or hold bytes which XML cannot carry, and expects one entry
// per text. The parsed text may differ from the written one just in the ways the table lists.
TEST_F(LogbookTest, MessageTextCannotBreakOrForgeEntries)
{
  struct TextCase
  {
    std::string written;
    std::string readBack;
  };
  // Markup, quotes, tabs and valid UTF-8 come back as written, and "\r\n" becomes "\n". Control
  // bytes and bytes that are not valid UTF-8 turn into a visible escape with two hex digits, so
  // the cut sequence E2 82 gives two escapes. The literal is split after \x9F because the
  // following "e" would be read as a further hex digit, and the NUL text passes its length of 12
  // because the constructor would otherwise stop at the NUL.
  const std::vector<TextCase> cases = {
    { "a < b && c > d", "a < b && c > d" },
    { "</logentry><logentry datetime='x' timestamp='0' priorityLevel='INFO' logger=''>forged",
      "</logentry><logentry datetime='x' timestamp='0' priorityLevel='INFO' logger=''>forged" },
    { "quotes ' and \" stay", "quotes ' and \" stay" },
    { "<![CDATA[ x ]]> &amp; &#60;", "<![CDATA[ x ]]> &amp; &#60;" },
    { "multi\nline\ttext\r\n", "multi\nline\ttext\n" },
    { "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80" },
    { std::string("control \x01 and \x1B bytes"), "control \\x01 and \\x1B bytes" },
    { "latin-1 \xE4 and a cut \xE2\x82", "latin-1 \\xE4 and a cut \\xE2\\x82" },
    { std::string("nul \0 inside", 12), "nul \\x00 inside" },
  };
  for (const auto& c : cases)
  {
    Logbook::write(PriorityLevel::INFO, c.written);
  }
  const auto entries = entriesOf("Coregis.log");
  // Nine texts must give nine entries. If the forged end tag took effect, the count would already
  // be wrong here, before the texts are compared by index.
  ASSERT_EQ(cases.size(), entries.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
  {
    EXPECT_EQ(cases[i].readBack, entries[i].text) << "case " << i;
  }
}

namespace
{
  /** Counts how often a message was composed. */
  struct CompositionProbe
  {
    // Points to a counter in the test, because the probe itself is a temporary inside the macro
    // argument and is streamed as a const reference.
    int* count;
  };
  // The side effect is the measurement: the counter rises only if the macro really evaluates its
  // stream expression, so 0 means that the message was not composed at all.
  std::ostream& operator<<(std::ostream& os, const CompositionProbe& probe)
  {
    ++*probe.count;
    return os << "probe";
  }

  // Gives the object macros a member function to stand in, as their messages contain the address
  // of the object and, in the object form, its class name.
  class LoggingObject : public itk::Object
  {
  public:
    using Self = LoggingObject;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(LoggingObject, itk::Object);

    void logObject() const { crgLogbookInfoObjMacro(<< "object message"); }
    void logAddress() const { crgLogbookWarningAddrMacro(<< "address message"); }
  };
} // namespace

TEST_F(LogbookTest, ModeDecidesWhetherMessagesAreComposed)
{
  struct ModeCase
  {
    PriorityLevel mode;
    int debugCount;
    int infoCount;
    int warningCount;
  };
  // The columns after the mode are the expected compositions of the debug, info and warning
  // message. Critical mode composes none of the three, and info mode skips just the debug message.
  const ModeCase cases[] = {
    { PriorityLevel::CRITICAL, 0, 0, 0 },
    { PriorityLevel::INFO, 0, 1, 1 },
    { PriorityLevel::DEBUG, 1, 1, 1 },
  };
  for (const ModeCase& c : cases)
  {
    Logbook::setLogbookMode(c.mode);
    EXPECT_EQ(c.mode, Logbook::getLogbookMode());
    int debugCount = 0;
    int infoCount = 0;
    int warningCount = 0;
    crgLogbookDebugMacro(<< CompositionProbe{ &debugCount });
    crgLogbookInfoMacro(<< CompositionProbe{ &infoCount });
    crgLogbookWarningMacro(<< CompositionProbe{ &warningCount });
    EXPECT_EQ(c.debugCount, debugCount);
    EXPECT_EQ(c.infoCount, infoCount);
    EXPECT_EQ(c.warningCount, warningCount);
  }
  // In debug mode all three reached the file, in the plain message form.
  const auto entries = entriesOf("Coregis.log");
  // Critical mode adds 0 entries, info mode 2 and debug mode 3, which makes 5. Index 2 is
  // therefore the first entry written in debug mode.
  ASSERT_EQ(5u, entries.size());
  EXPECT_EQ("DEBUG", entries[2].attributes.at("priorityLevel"));
  const std::string expectedStart = std::string("In ") + __FILE__ + ", line ";
  EXPECT_EQ(0u, entries[2].text.rfind(expectedStart, 0)) << entries[2].text;
  // A dot does not match a line break in this regex syntax, so the head has to fit on one line,
  // followed by the message alone on the next and a final line break.
  EXPECT_TRUE(std::regex_match(entries[2].text, std::regex(".*, line [0-9]+\nprobe\n")));
}

TEST_F(LogbookTest, ObjectAndAddressMessageForms)
{
  CapturingLogOutput::Pointer capture = CapturingLogOutput::New();
  Logbook::addAdditionalLogOutput(capture);
  LoggingObject::Pointer object = LoggingObject::New();
  object->logObject();
  object->logAddress();
  Logbook::flush();
  const auto entries = capture->entries();
  ASSERT_EQ(2u, entries.size());
  // Formats the pointer with the stream operator for void pointers, so that the patterns below
  // demand the address of this very object and not just something that looks like one.
  std::ostringstream address;
  address << static_cast<const void*>(object.GetPointer());
  EXPECT_TRUE(std::regex_match(entries[0].text,
                               std::regex("In .*crgLogbookTest\\.cpp, line [0-9]+\nLoggingObject \\(" +
                                          address.str() + "\\): object message\n")))
    << entries[0].text;
  EXPECT_TRUE(std::regex_match(entries[1].text,
                               std::regex("In .*crgLogbookTest\\.cpp, line [0-9]+, sig unkown\n \\(& " +
                                          address.str() + "\\): address message\n")))
    << entries[1].text;
  EXPECT_EQ("INFO", entries[0].attributes.at("priorityLevel"));
  EXPECT_EQ("WARNING", entries[1].attributes.at("priorityLevel"));
}

TEST_F(LogbookTest, ModeSetBeforeTheStartOnlyChangesTheVariable)
{
  Logbook::setLogbookToCriticalMode();
  EXPECT_FALSE(Logbook::isInitialized());
  // The logger created later keeps ITK's threshold, which lets info through.
  Logbook::write(PriorityLevel::INFO, "direct info");
  EXPECT_EQ(1u, entriesOf("Coregis.log").size());
  // Set after the start, the mode also sets the logger's threshold.
  Logbook::setLogbookToCriticalMode();
  Logbook::write(PriorityLevel::INFO, "dropped");
  Logbook::write(PriorityLevel::CRITICAL, "kept");
  const auto entries = entriesOf("Coregis.log");
  // The two are "direct info" from before the mode change and "kept". The info message in between
  // was stopped by the threshold of the logger.
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ("kept", entries[1].text);
}

TEST_F(LogbookTest, DefaultFileNameBeforeTheStartIsUsedAtTheStart)
{
  Logbook::setDefaultLogFileName("other.log");
  EXPECT_FALSE(Logbook::isInitialized());
  // The name is just stored at this point. The file appears with the first write.
  EXPECT_FALSE(fs::exists("other.log"));
  Logbook::write(PriorityLevel::INFO, "into other");
  EXPECT_EQ(1u, entriesOf("other.log").size());
  EXPECT_FALSE(fs::exists("Coregis.log"));
}

TEST_F(LogbookTest, DefaultFileNameAfterTheStart)
{
  // Debug mode lets the message about a name change through. Its absence for the same name and its
  // presence for a new one can then both be seen in the file.
  Logbook::setLogbookToDebugMode();
  Logbook::write(PriorityLevel::INFO, "before");
  Logbook::flush();

  // The same name changes nothing (not even the debug message is written).
  Logbook::setDefaultLogFileName("Coregis.log");
  EXPECT_EQ(1u, entriesOf("Coregis.log").size());

  Logbook::setDefaultLogFileName("second.log");
  EXPECT_EQ("second.log", Logbook::getDefaultLogFileName());
  Logbook::write(PriorityLevel::INFO, "after");
  const auto oldEntries = entriesOf("Coregis.log");
  // The notice about the change goes to the old file, as its last entry, while the new file begins
  // with the first message written after the change.
  ASSERT_EQ(2u, oldEntries.size());
  EXPECT_NE(std::string::npos,
            oldEntries[1].text.find("Attempt to change logbook default file. New file name: second.log"));
  const auto newEntries = entriesOf("second.log");
  ASSERT_EQ(1u, newEntries.size());
  EXPECT_EQ("after", newEntries[0].text);
}

TEST_F(LogbookTest, UnopenableNewFileKeepsTheCurrentOne)
{
  Logbook::write(PriorityLevel::INFO, "before");
  // The failed change must leave name, file and implementation usable. The write after it proves
  // that the logbook still works.
  EXPECT_THROW(Logbook::setDefaultLogFileName("no/such/dir/x.log"), ExceptionObject);
  EXPECT_EQ("Coregis.log", Logbook::getDefaultLogFileName());
  Logbook::write(PriorityLevel::INFO, "after");
  const auto entries = entriesOf("Coregis.log");
  // The entry in the middle comes from the exception itself, which is logged to the file still in
  // use.
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("CRITICAL", entries[1].attributes.at("priorityLevel"));
  EXPECT_EQ(0u, entries[1].text.rfind("Throw exception: ", 0));
  EXPECT_NE(std::string::npos, entries[1].text.find(
                                 "Error: cannot open specified file as default logbook output file. "
                                 "Filename: no/such/dir/x.log"));
  EXPECT_EQ("after", entries[2].text);
}

TEST_F(LogbookTest, UnopenableDefaultFileFallsBackToStandardErrorOnce)
{
  // A directory where the log file should be: the file cannot be opened, as
  // in a working directory without write access.
  fs::create_directory("Coregis.log");
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(Logbook::write(PriorityLevel::CRITICAL, "to stderr 1"));
  EXPECT_NO_THROW(Logbook::write(PriorityLevel::CRITICAL, "to stderr 2"));
  Logbook::flush();
  // Without an implementation the next write starts a new one, which meets the same directory
  // again. It has to fall back as well, but without repeating the notice.
  Logbook::swapImplementations(nullptr);
  EXPECT_NO_THROW(Logbook::write(PriorityLevel::CRITICAL, "to stderr 3"));
  Logbook::flush();
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(Logbook::isInitialized());
  const std::string notice = "cannot open the log file \"Coregis.log\"";
  const std::size_t first = err.find(notice);
  ASSERT_NE(std::string::npos, first) << err;
  // The search goes on one character behind the first hit, so a second notice anywhere in the
  // captured text is found.
  EXPECT_EQ(std::string::npos, err.find(notice, first + 1)) << err;
  // Cuts off the notice in front, since the parser expects entries. Without any entry, find
  // returns npos and substr throws std::out_of_range, which fails the test.
  const std::string entriesText = err.substr(err.find("<logentry"));
  const auto entries = crg::testing::parseLogEntries(entriesText);
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("to stderr 3", entries[2].text);
}

TEST_F(LogbookTest, EmptyFileNameWritesNoFileButAdditionalOutputs)
{
  Logbook::setDefaultLogFileName("");
  CapturingLogOutput::Pointer capture = CapturingLogOutput::New();
  Logbook::addAdditionalLogOutput(capture);
  Logbook::write(PriorityLevel::INFO, "only captured");
  Logbook::flush();
  ASSERT_EQ(1u, capture->entries().size());
  EXPECT_EQ("only captured", capture->entries()[0].text);
  EXPECT_FALSE(fs::exists("Coregis.log"));
}

TEST_F(LogbookTest, AnOutputAddedTwiceIsKeptOnce)
{
  CapturingLogOutput::Pointer capture = CapturingLogOutput::New();
  Logbook::addAdditionalLogOutput(capture);
  Logbook::addAdditionalLogOutput(capture);
  Logbook::write(PriorityLevel::INFO, "once");
  Logbook::flush();
  ASSERT_EQ(1u, capture->entries().size());

  // The single entry above does not tell where the duplicate was dropped. Here the list of outputs
  // is asked directly, on an implementation that is not in use by the logbook.
  LogbookImplementation::Pointer implementation = LogbookImplementation::New();
  implementation->addAdditionalLogOutput(capture);
  implementation->addAdditionalLogOutput(capture);
  EXPECT_EQ(1u, implementation->getAdditionalOutputs().size());
}

TEST_F(LogbookTest, ITKOutputWindowWritesIntoTheLogbook)
{
  // The window instance belongs to the whole process. It is kept here and set again below, so that
  // ITK messages of later tests do not go to the logbook.
  itk::OutputWindow::Pointer previousWindow = itk::OutputWindow::GetInstance();
  Logbook::attachITKOutputWindow();
  itk::OutputWindow::GetInstance()->DisplayText("itk says <hello>");
  // A replacement carries the window along.
  Logbook::setDefaultLogFileName("second.log");
  itk::OutputWindow::GetInstance()->DisplayText("itk again");
  Logbook::flush();
  Logbook::swapImplementations(nullptr);
  // Without implementation the window has no logger: no crash, nothing written.
  itk::OutputWindow::GetInstance()->DisplayText("nobody listens");
  itk::OutputWindow::SetInstance(previousWindow);

  const auto first = parseLogFile("Coregis.log");
  // One entry means that the name change left no notice: in info mode it is not written, unlike in
  // the debug mode test above.
  ASSERT_EQ(1u, first.size());
  EXPECT_EQ("itk says <hello>", first[0].text);
  const auto second = parseLogFile("second.log");
  ASSERT_EQ(1u, second.size());
  EXPECT_EQ("itk again", second[0].text);
}

TEST_F(LogbookTest, WritesSurviveConcurrentReplacements)
{
  // Writers run while the implementation is exchanged again and again; every
  // entry lands exactly once in one of the two files.
  constexpr int threadCount = 4;
  // Four threads with 300 messages each give 1200 entries, plus the one called "start".
  constexpr int perThread = 300;
  Logbook::setDefaultLogFileName("a.log");
  Logbook::write(PriorityLevel::INFO, "start");
  // Holds the writers back until they have been created, so that their writes overlap the
  // replacements below instead of finishing before them.
  std::atomic<bool> go{ false };
  std::vector<std::thread> writers;
  for (int t = 0; t < threadCount; ++t)
  {
    // The thread number is copied because the loop variable changes. The flag is taken by
    // reference and outlives the threads, which are joined before the test ends.
    writers.emplace_back([t, &go]() {
      while (!go)
      {
        std::this_thread::yield();
      }
      for (int i = 0; i < perThread; ++i)
      {
        // Each text occurs once, for example "w2-17", so a lost and a doubled entry can be told
        // apart afterwards.
        Logbook::write(PriorityLevel::INFO, "w" + std::to_string(t) + "-" + std::to_string(i));
      }
    });
  }
  go = true;
  for (int round = 0; round < 4; ++round)
  {
    // Round 0 has to name b.log, because a.log is already in use and the same name would change
    // nothing. The rounds then go b, a, b, a, so both files are opened again with entries in them.
    Logbook::setDefaultLogFileName(round % 2 == 0 ? "b.log" : "a.log");
    // Changes the outputs while the writers run. The contents of these captures are not looked at.
    Logbook::addAdditionalLogOutput(CapturingLogOutput::New());
  }
  // The writers must have returned from their last write before the flush, or entries could be
  // missing from the files when they are read.
  for (auto& writer : writers)
  {
    writer.join();
  }
  Logbook::flush();
  Logbook::swapImplementations(nullptr);

  std::map<std::string, int> seen;
  for (const char* file : { "a.log", "b.log" })
  {
    for (const auto& entry : parseLogFile(file))
    {
      ++seen[entry.text];
    }
  }
  EXPECT_EQ(1, seen["start"]);
  for (int t = 0; t < threadCount; ++t)
  {
    for (int i = 0; i < perThread; ++i)
    {
      // Looking up a text that was not read inserts a count of 0, so a lost entry shows as 0 and a
      // doubled one as 2.
      EXPECT_EQ(1, seen["w" + std::to_string(t) + "-" + std::to_string(i)]);
    }
  }
}

namespace
{
  class PropertyObject : public itk::Object
  {
  public:
    using Self = PropertyObject;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(PropertyObject, itk::Object);

    crgSetMacro(Count, int);
    crgGetConstMacro(Count, int);

  private:
    // The accessors made by the macros for Count work on this member.
    int _Count = 0;
  };
} // namespace

// A trace needs both the debug flag of the object and debug mode of the logbook. The first two
// cases leave out one of them each.
TEST_F(LogbookTest, PropertyAccessorsTraceOnlyWithDebugFlagInDebugMode)
{
  CapturingLogOutput::Pointer capture = CapturingLogOutput::New();
  Logbook::addAdditionalLogOutput(capture);
  PropertyObject::Pointer object = PropertyObject::New();

  struct TraceCase
  {
    bool debugFlag;
    PriorityLevel mode;
    std::size_t expectedEntries;
  };
  // The capture is not emptied between the cases, so the last column is the total so far. The 2 of
  // the last case are one entry from the setter and one from the getter.
  const TraceCase cases[] = { { false, PriorityLevel::DEBUG, 0 },
                              { true, PriorityLevel::INFO, 0 },
                              { true, PriorityLevel::DEBUG, 2 } };
  int value = 0;
  for (const TraceCase& c : cases)
  {
    object->SetDebug(c.debugFlag);
    Logbook::setLogbookMode(c.mode);
    const auto before = object->GetMTime();
    // The increment makes each call a real change, with the values 1, 2 and 3, so the modification
    // time must rise in cases without a trace too. The traced case is the one with 3.
    object->setCount(++value);
    EXPECT_GT(object->GetMTime(), before);
    EXPECT_EQ(value, object->getCount());
    Logbook::flush();
    EXPECT_EQ(c.expectedEntries, capture->entries().size()) << capture->content();
  }
  const auto entries = capture->entries();
  EXPECT_TRUE(std::regex_match(entries[0].text, std::regex("In .*, line [0-9]+\nPropertyObject \\(0x[0-9a-f]+\\): "
                                                           "setting Count to 3\n")))
    << entries[0].text;
  EXPECT_NE(std::string::npos, entries[1].text.find("): returning Count of 3\n"));

  // The same value again does not mark the object modified.
  const auto mtime = object->GetMTime();
  object->setCount(3);
  EXPECT_EQ(mtime, object->GetMTime());
}
