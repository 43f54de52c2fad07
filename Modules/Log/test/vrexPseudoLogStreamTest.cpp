/*
 * Tests the logging macros and the stream object behind them, from the statement to the finished
 * record. What is inserted is collected in the stream and distributed as one record when the
 * stream is destroyed, which for a macro is the end of the statement. A recording back end,
 * registered by the fixture for the length of each test, receives the records for comparison.
 */
#include "vrexLogTestBackends.h"
#include "vrexLogTestModule.h"
#include "vrexPseudoLogStream.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using vrex::LogLevel;
using vrex::LogMessage;
using vrex::testing::RecordingBackend;
using vrex::testing::ScopedRegistration;

namespace
{
  class PseudoLogStream : public ::testing::Test
  {
  protected:
    // The order of these two members matters: the back end is built before it is registered, and
    // unregistered before it is destroyed.
    RecordingBackend backend;
    ScopedRegistration registration{&backend};
  };
}

TEST_F(PseudoLogStream, OneStatementGivesOneCompleteRecord)
{
  // The macro statement must follow directly, as its line is compared with the record.
  const int line = __LINE__ + 1;
  VREX_INFO << "value " << 0.5 << "\n";

  const auto received = backend.Messages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].level, LogLevel::Info);
  EXPECT_EQ(received[0].filePath, __FILE__);
  EXPECT_EQ(received[0].lineNumber, line);
  // The macro takes the enclosing function's name, and the body of a gtest case is a method called
  // TestBody.
  EXPECT_EQ(received[0].functionName, "TestBody");
  EXPECT_EQ(received[0].moduleName, "main");
  EXPECT_EQ(received[0].category, "");
  EXPECT_EQ(received[0].message, "value 0.5");
}

TEST_F(PseudoLogStream, NumbersUseTheClassicLocaleInACommaLocaleProcess)
{
  vrex::testing::CommaLocaleScope comma;
  {
    // The process locale really is in force for ordinary streams.
    std::ostringstream plain;
    plain << 0.5 << ' ' << 1234567u;
    // Guards the test itself: without a comma locale in force, the checks below would pass without
    // proving anything.
    ASSERT_EQ(plain.str(), "0,5 1.234.567");
  }
  VREX_WARN << "half " << 0.5 << " count " << 1234567u << " third " << (1.0 / 3.0) << '\n';
  ASSERT_EQ(backend.Count(), 1u);
  // The default precision of six significant digits gives 0.333333 for a third.
  EXPECT_EQ(backend.Texts()[0], "half 0.5 count 1234567 third 0.333333");
}

TEST_F(PseudoLogStream, LevelOfEachMacro)
{
  VREX_INFO << "i";
  VREX_WARN << "w";
  VREX_ERROR << "e";
  VREX_FATAL << "f";
  VREX_DEBUG << "d";
  const auto received = backend.Messages();
  ASSERT_EQ(received.size(), 5u);
  const LogLevel expected[] = {LogLevel::Info, LogLevel::Warn, LogLevel::Error, LogLevel::Fatal, LogLevel::Debug};
  for (std::size_t i = 0; i < 5; ++i)
  {
    EXPECT_EQ(received[i].level, expected[i]) << i;
  }
}

// The bare macro creates and destroys its stream, so a record with an empty text still goes out.
TEST_F(PseudoLogStream, StatementWithoutInsertionIsStillDistributed)
{
  VREX_ERROR;
  ASSERT_EQ(backend.Count(), 1u);
  EXPECT_EQ(backend.Texts()[0], "");
}

// The inner block ends the stream's life before the count is read; the record would be sent at
// that point if the stream were not disabled.
TEST_F(PseudoLogStream, DisabledStreamDistributesNothing)
{
  {
    vrex::PseudoLogStream stream(LogLevel::Info, __FILE__, __LINE__, __func__);
    stream.SetDisabled(true);
    EXPECT_TRUE(stream.IsDisabled());
    stream << "not logged " << 3;
  }
  EXPECT_EQ(backend.Count(), 0u);
}

// Neither a further insertion nor std::endl sends the record early. The line break that endl adds
// is trimmed on distribution.
TEST_F(PseudoLogStream, NothingIsDistributedBeforeTheStatementEnds)
{
  {
    vrex::PseudoLogStream stream(LogLevel::Info, __FILE__, __LINE__, __func__);
    stream << "part one, ";
    EXPECT_EQ(backend.Count(), 0u);
    stream << "part two" << std::endl;
    EXPECT_EQ(backend.Count(), 0u);
  }
  ASSERT_EQ(backend.Count(), 1u);
  EXPECT_EQ(backend.Texts()[0], "part one, part two");
}

// Both records reach the same back end, although the first comes from another module, and each
// carries the module name of the code that logged it.
TEST_F(PseudoLogStream, EachModuleWritesItsOwnName)
{
  const int line = vrex::testing::LogWarningFromTestModule("from the other module");
  VREX_INFO << "from the program";

  const auto received = backend.Messages();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].moduleName, "VrexCoregisRegistration");
  EXPECT_EQ(received[0].level, LogLevel::Warn);
  EXPECT_EQ(received[0].lineNumber, line);
  EXPECT_EQ(received[0].functionName, "LogWarningFromTestModule");
  EXPECT_NE(received[0].filePath.find("vrexLogTestModule.cpp"), std::string::npos);
  EXPECT_EQ(received[0].message, "from the other module");
  EXPECT_EQ(received[1].moduleName, "main");
}

namespace
{
  struct Matrix2
  {
    double values[4];
  };

  // A type with its own stream operator, as a toolkit matrix has.
  std::ostream& operator<<(std::ostream& out, const Matrix2& matrix)
  {
    // Sets no locale or format of its own, so the output shows what the log stream passes on.
    return out << "[" << matrix.values[0] << ", " << matrix.values[1] << "; " << matrix.values[2] << ", "
               << matrix.values[3] << "]";
  }
}

// In the comma locale 1.5 would appear as 1,5 and 3000 as 3.000, so the expected text shows that
// the classic locale also applies inside a user's operator. true prints as 1, since boolalpha is
// not set.
TEST_F(PseudoLogStream, UserTypesAreWrittenByTheirOwnOperatorInTheClassicLocale)
{
  vrex::testing::CommaLocaleScope comma;
  const Matrix2 matrix{{1.5, 2, 3000, 4.25}};
  VREX_DEBUG << std::string("matrix ") << matrix << ' ' << 'x' << ' ' << true;
  ASSERT_EQ(backend.Count(), 1u);
  EXPECT_EQ(backend.Texts()[0], "matrix [1.5, 2; 3000, 4.25] x 1");
}
