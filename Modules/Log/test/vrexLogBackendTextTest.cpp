/*
 * Checks the two line layouts of the text back ends, the short smart line and the full line with
 * its fields separated by bars. Records built by MakeMessage are formatted into string streams, or
 * into a captured standard output, and compared with regular expressions because the times vary.
 * The suite setup formats one smart line first, since the first one in the process brings an extra
 * time-stamp line that would spoil exact matches.
 */
#include "vrexLogBackendCout.h"
#include "vrexLogTestBackends.h"
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <iomanip>
#include <regex>
#include <sstream>
#include <string>

using vrex::LogLevel;
using vrex::LogMessage;
using crg::testing::CoutCapture;
using vrex::testing::FormattingBackend;

namespace
{
  // Matches 25 characters, including the blank at the end, for example "Thu Jan  1 00:00:00 1970
  // ". A day below 10 is padded with a blank, and seconds may reach 60 for a leap second.
  const char* const StampPattern = "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                   "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4} ";

  // File, function and module are fixed, because the expected patterns spell them out; only the
  // line number varies, with 12 as the default.
  LogMessage MakeMessage(LogLevel level, const std::string& category, const std::string& text, int line = 12)
  {
    LogMessage message(level, "src/dir/file.cpp", line, "DoWork");
    message.moduleName = "SomeModule";
    message.category = category;
    message.message = text;
    return message;
  }

  class LogBackendText : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // The first smart line of the process carries the time-stamp line; that
      // is checked in its own program. Here it is used up beforehand.
      std::ostringstream discard;
      // Goes to a stream of its own that is thrown away, so neither the time-stamp line nor this
      // record shows up in a test.
      FormattingBackend().FormatSmart(discard, MakeMessage(LogLevel::Info, "", "x"));
    }

    FormattingBackend backend;
  };

  // The level is a plain int so that a case can also hold numbers outside 0 to 4, such as 7 and
  // -1, which the test casts to LogLevel.
  struct SmartCase
  {
    int level;
    std::string category;
    std::string expectedPattern;
  };

  class SmartLine : public LogBackendText, public ::testing::WithParamInterface<SmartCase>
  {
  };

  // The expected line is assembled from the word at its start and the last field; the parts in
  // between are the same for each case.
  struct FullCase
  {
    int level;
    std::string category;
    std::string expectedWord;
    std::string expectedLastField;
  };

  class FullLine : public LogBackendText, public ::testing::WithParamInterface<FullCase>
  {
  };

  // Reads the seconds out of a smart line: substr(1) drops the opening mark and the extraction
  // stops at the closing one, so "[0.123] a" gives 0.123. The classic locale makes the point the
  // decimal separator whatever the global locale is. The line must not be empty, as substr(1)
  // would throw.
  double ElapsedOf(const std::string& smartLine)
  {
    std::istringstream in(smartLine.substr(1));
    in.imbue(std::locale::classic());
    double value = -1;
    in >> value;
    return value;
  }
}

// The thread id 7 is passed but appears in none of the patterns, so smart lines must leave it out.
// regex_match has to cover the whole output, so extra text before or after the line fails too.
TEST_P(SmartLine, HasTheMarksAndPrefixOfItsLevel)
{
  std::ostringstream out;
  backend.FormatSmart(out, MakeMessage(static_cast<LogLevel>(GetParam().level), GetParam().category, "the text"), 7);
  EXPECT_TRUE(std::regex_match(out.str(), std::regex(GetParam().expectedPattern))) << out.str();
}

// Each level has its own pair of marks around the elapsed seconds. Levels 7 and -1 fall back to
// the form of level 0, with square brackets and no prefix. A category stands in brackets before
// the level word, as in "#0.012# [Cat A] ERROR: the text".
INSTANTIATE_TEST_SUITE_P(
  Levels, SmartLine,
  ::testing::Values(SmartCase{0, "", "\\[[0-9]+\\.[0-9]{3}\\] the text\n"},
                    SmartCase{1, "", "![0-9]+\\.[0-9]{3}! WARNING: the text\n"},
                    SmartCase{2, "", "#[0-9]+\\.[0-9]{3}# ERROR: the text\n"},
                    SmartCase{3, "", "\\*[0-9]+\\.[0-9]{3}\\* FATAL: the text\n"},
                    SmartCase{4, "", "\\{[0-9]+\\.[0-9]{3}\\} DEBUG: the text\n"},
                    SmartCase{7, "", "\\[[0-9]+\\.[0-9]{3}\\] the text\n"},
                    SmartCase{-1, "", "\\[[0-9]+\\.[0-9]{3}\\] the text\n"},
                    SmartCase{0, "K", "\\[[0-9]+\\.[0-9]{3}\\] \\[K\\] the text\n"},
                    SmartCase{2, "Cat A", "#[0-9]+\\.[0-9]{3}# \\[Cat A\\] ERROR: the text\n"}));

TEST_P(FullLine, HasEveryFieldInOrder)
{
  std::ostringstream out;
  backend.FormatFull(out, MakeMessage(static_cast<LogLevel>(GetParam().level), GetParam().category, "T"), 0);
  // The field after the time stamp is empty, which gives two bars in a row. Points, brackets and
  // bars of the literal parts are escaped so that they match only themselves.
  const std::string expected = GetParam().expectedWord + "\\|" + StampPattern +
                               "\\|\\|src/dir/file\\.cpp\\(12\\)\\|DoWork\\|0\\|SomeModule\\|" +
                               GetParam().expectedLastField + "\n";
  EXPECT_TRUE(std::regex_match(out.str(), std::regex(expected))) << out.str();
}

// Level 5 gives an empty first field instead of a fallback word. The category is joined to the
// text without a separator, so "K" and "T" become "KT".
INSTANTIATE_TEST_SUITE_P(Levels, FullLine,
                         ::testing::Values(FullCase{0, "", "INFO", "T"}, FullCase{1, "", "WARN", "T"},
                                           FullCase{2, "", "ERROR", "T"}, FullCase{3, "", "FATAL", "T"},
                                           FullCase{4, "", "DEBUG", "T"}, FullCase{5, "", "", "T"},
                                           FullCase{0, "K", "INFO", "KT"}));

// Writes two lines to one stream, because the hexadecimal thread id of the first, 255 as ff, could
// leak into the line number of the second: 345 would then appear as 159.
TEST_F(LogBackendText, FullLinesShowLineNumbersInDecimalAndThreadIdInHex)
{
  std::ostringstream out;
  backend.FormatFull(out, MakeMessage(LogLevel::Info, "", "a", 12), 255);
  backend.FormatFull(out, MakeMessage(LogLevel::Info, "", "b", 345), 255);

  std::istringstream lines(out.str());
  std::string first;
  std::string second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_NE(first.find("|src/dir/file.cpp(12)|DoWork|ff|"), std::string::npos) << first;
  EXPECT_NE(second.find("|src/dir/file.cpp(345)|DoWork|ff|"), std::string::npos) << second;
}

TEST_F(LogBackendText, LinesLeaveTheStreamFormattingStateAsTheyFoundIt)
{
  std::ostringstream out;
  // Starts from a stream already set to hexadecimal, where a line number of 300 would print as 12c
  // unless the formatter switches to decimal itself. The thread id 16 must still print as 10.
  out << std::hex << std::scientific << std::setprecision(2);
  const auto flags = out.flags();
  const auto locale = out.getloc();

  backend.FormatFull(out, MakeMessage(LogLevel::Info, "", "x", 300), 16);
  backend.FormatSmart(out, MakeMessage(LogLevel::Info, "", "y"), 16);
  EXPECT_EQ(out.flags(), flags);
  EXPECT_EQ(out.precision(), 2);
  EXPECT_EQ(out.getloc(), locale);
  EXPECT_NE(out.str().find("(300)|DoWork|10|"), std::string::npos) << out.str();

  // Proves by use, not only by the flags, that the caller's hexadecimal setting survived both
  // calls.
  out << 255;
  EXPECT_EQ(out.str().substr(out.str().size() - 2), "ff");
}

TEST_F(LogBackendText, ElapsedSecondsUseADecimalPointInACommaLocale)
{
  vrex::testing::CommaLocaleScope comma;
  std::ostringstream out;
  // Gives the stream the comma locale explicitly; 0.5 seconds would appear as 0,500 if the
  // formatter used the stream's locale for the number.
  out.imbue(std::locale());
  backend.FormatSmart(out, MakeMessage(LogLevel::Info, "", "text"));
  EXPECT_TRUE(std::regex_match(out.str(), std::regex("\\[[0-9]+\\.[0-9]{3}\\] text\n"))) << out.str();
}

TEST_F(LogBackendText, ElapsedSecondsAreProcessorTimeAndNeverGoBack)
{
  std::ostringstream first;
  backend.FormatSmart(first, MakeMessage(LogLevel::Info, "", "a"));
  const double before = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;

  // Burn some processor time between the lines.
  volatile double sink = 0;
  while (static_cast<double>(std::clock()) / CLOCKS_PER_SEC < before + 0.02)
  {
    for (int i = 0; i < 10000; ++i)
    {
      sink = sink + i * 0.5;
    }
  }
  const double after = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  std::ostringstream second;
  backend.FormatSmart(second, MakeMessage(LogLevel::Info, "", "b"));

  const double firstValue = ElapsedOf(first.str());
  const double secondValue = ElapsedOf(second.str());
  // The line was formatted before the clock was read, so its value cannot be larger, apart from
  // rounding to three decimals, which shifts it by at most 0.0005. The next check is the mirror
  // image for the second line.
  EXPECT_LE(firstValue, before + 0.0005);
  EXPECT_GE(secondValue, after - 0.0005);
  EXPECT_GT(secondValue, firstValue);
}

TEST_F(LogBackendText, TimeStampIsTheCtimeTextWithABlankInPlaceOfTheLineFeed)
{
  // Compared with strftime's rendering of the same local time; retried when
  // the clock ticks to another second in between.
  for (int attempt = 0; attempt < 5; ++attempt)
  {
    const std::time_t before = std::time(nullptr);
    std::ostringstream out;
    backend.AppendTimeStamp(out);
    const std::time_t after = std::time(nullptr);
    // Only when both readings agree was the stamp surely taken in the same second as the expected
    // text; otherwise the attempt proves nothing and is repeated.
    if (before != after)
    {
      continue;
    }
    std::tm local{};
    localtime_r(&before, &local);
    char expected[64] = {};
    // %e pads the day with a blank as ctime does, where %d would write a zero. The format ends in
    // a blank, giving 25 characters in all.
    std::strftime(expected, sizeof(expected), "%a %b %e %H:%M:%S %Y ", &local);

    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(out.str().size(), 25u);
    EXPECT_TRUE(std::regex_match(out.str(), std::regex(StampPattern))) << out.str();
    return;
  }
  FAIL() << "the clock kept moving between the readings";
}

// The full-line setting stays in force until it is changed, so it is switched on and off around
// the middle record. ProcessMessage takes no thread id, and the full line shows 0 in that field.
TEST_F(LogBackendText, ConsoleBackendWritesSmartOrFullLinesToStandardOutput)
{
  vrex::LogBackendCout console;
  EXPECT_EQ(console.GetOutputType(), vrex::LogBackendBase::Console);
  EXPECT_EQ(static_cast<int>(console.GetOutputType()), 0);

  CoutCapture capture;
  console.ProcessMessage(MakeMessage(LogLevel::Warn, "", "smart"));
  console.SetFull(true);
  console.ProcessMessage(MakeMessage(LogLevel::Warn, "", "full"));
  console.SetFull(false);
  console.ProcessMessage(MakeMessage(LogLevel::Warn, "", "smart again"));

  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 3u) << capture.Text();
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("![0-9]+\\.[0-9]{3}! WARNING: smart")));
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(std::string("WARN\\|") + StampPattern +
                                                    "\\|\\|src/dir/file\\.cpp\\(12\\)\\|DoWork\\|0\\|SomeModule\\|full")))
    << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("![0-9]+\\.[0-9]{3}! WARNING: smart again")));
}

// Covers the overloads without a stream argument. The thread id 10 appears as a, so the
// hexadecimal form applies here as well.
TEST_F(LogBackendText, StandardOutputFormsWriteToCout)
{
  CoutCapture capture;
  backend.FormatSmart(MakeMessage(LogLevel::Debug, "", "on cout"));
  backend.FormatFull(MakeMessage(LogLevel::Debug, "", "full on cout"), 10);
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("\\{[0-9]+\\.[0-9]{3}\\} DEBUG: on cout")));
  EXPECT_EQ(lines[1].substr(0, 6), "DEBUG|");
  EXPECT_NE(lines[1].find("|DoWork|a|SomeModule|full on cout"), std::string::npos);
}
