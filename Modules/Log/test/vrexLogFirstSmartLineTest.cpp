// The only test of this program: the time-stamp line is written once per
// process, before its first smart line, whichever text back end writes it.
#include "vrexLogBackendCout.h"
#include "vrexLogTestBackends.h"
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using vrex::LogLevel;
using vrex::LogMessage;

TEST(LogFirstSmartLine, IsPrecededByTheTimeStampLineOncePerProcess)
{
  LogMessage message(LogLevel::Info, "f.cpp", 1, "F");
  message.message = "first";

  // Full lines do not count as smart lines.
  vrex::testing::FormattingBackend other;
  std::ostringstream full;
  other.FormatFull(full, message, 0);
  EXPECT_EQ(full.str().substr(0, 5), "INFO|");

  crg::testing::CoutCapture capture;
  vrex::LogBackendCout console;
  console.ProcessMessage(message);

  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u) << capture.Text();
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 123][0-9] "
                                                    "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} ")))
    << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("\\[[0-9]+\\.[0-9]{3}\\] first")));

  message.message = "second";
  std::ostringstream fromOtherBackend;
  other.FormatSmart(fromOtherBackend, message, 0);
  EXPECT_TRUE(std::regex_match(fromOtherBackend.str(), std::regex("\\[[0-9]+\\.[0-9]{3}\\] second\n")));

  message.message = "third";
  console.ProcessMessage(message);
  EXPECT_EQ(capture.Lines().size(), 3u);
}
