// The reader of arterial-input-function files, on small files written by
// the test: what is read, what fails with which text and line, and that a
// failing file answers nothing.
#include "vrexAIFFileReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Binary mode keeps each "\r\n" and "\n" as the row spells it on every platform, which the crlf
// row depends on. The stream closes when the function returns, so the content is on disk before
// the reader opens the returned path. The path is relative, so the files land in the working
// directory.
std::string WriteFile(const std::string& name, const std::string& content)
{
  std::ofstream file(name, std::ios::binary);
  file << content;
  return name;
}

// One file and its expected outcome. With failingLine 0 only times and values are compared,
// otherwise only failingLine and error, which is why failing rows leave both vectors empty.
struct AIFRow
{
  const char* name;
  std::string content;
  std::vector<double> times;
  std::vector<double> values;
  unsigned int failingLine; // 0: the file reads
  std::string error;        // the text of the failing line
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// AIFRow. Failure messages then show the row's name.
void PrintTo(const AIFRow& row, std::ostream* os)
{
  *os << row.name;
}

class AIFFileReaderTest : public ::testing::TestWithParam<AIFRow>
{
};
} // namespace

TEST_P(AIFFileReaderTest, ReadsTheSamplesOrNamesTheFailingLine)
{
  const AIFRow& row = GetParam();
  // The row's name becomes both the file name and the test name, so it must be unique in the table
  // and hold only letters, digits and underscores.
  const std::string path = WriteFile(std::string(row.name) + ".csv", row.content);
  if (row.failingLine == 0)
  {
    const auto samples = vrex::perfusion::ReadAIFFile(path);
    EXPECT_EQ(samples.times, row.times);
    EXPECT_EQ(samples.values, row.values);
    return;
  }
  // A try block instead of EXPECT_THROW, because the caught object's line and text are compared as
  // well. An exception of another type is not caught here and fails the test through GoogleTest.
  try
  {
    vrex::perfusion::ReadAIFFile(path);
    ADD_FAILURE() << "the file was read";
  }
  catch (const vrex::perfusion::AIFFileError& e)
  {
    EXPECT_EQ(e.Line(), row.failingLine);
    EXPECT_EQ(e.Text(), row.error);
    EXPECT_EQ(std::string(e.what()), "line " + std::to_string(row.failingLine) + ": " + row.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
  Files, AIFFileReaderTest,
  ::testing::Values(
    AIFRow{ "two_lines", "0,0\n1.5,0.25", { 0.0, 1.5 }, { 0.0, 0.25 }, 0, "" },
    AIFRow{ "third_column_ignored", "0,0,x\n1.5,0.25,7", { 0.0, 1.5 }, { 0.0, 0.25 }, 0, "" },
    AIFRow{ "quoted", "\"2.5\",\"1e-3\"\n", { 2.5 }, { 0.001 }, 0, "" },
    AIFRow{ "leading_blank", " 1, 2\n", { 1.0 }, { 2.0 }, 0, "" },
    AIFRow{ "trailing_line_feed", "0,1\n2,3\n", { 0.0, 2.0 }, { 1.0, 3.0 }, 0, "" },
    AIFRow{ "trailing_blank", "0,1\n2,3 \n", {}, {}, 2, "Cannot convert string to double. String: 3 " },
    AIFRow{ "crlf", "0,1\r\n2,3\r\n", {}, {}, 1, "Cannot convert string to double. String: 1\r" },
    AIFRow{ "header", "time,value\n0,1\n", {}, {}, 1, "Cannot convert string to double. String: time" },
    AIFRow{ "empty_line", "0,1\n\n2,3\n", {}, {}, 2, "Cannot convert string to double. String: " },
    AIFRow{ "unknown_escape", "0,1\n2,\\q\n", {}, {}, 2, "unknown escape sequence" },
    AIFRow{ "ends_in_escape", "0,1\\\n", {}, {}, 1, "cannot end with escape" },
    AIFRow{ "one_field", "0,1\n0.5\n1,2\n", {}, {}, 2, "The line has fewer than two fields." }),
  [](const ::testing::TestParamInfo<AIFRow>& info) { return std::string(info.param.name); });

TEST(AIFFileReader, AMissingFileCannotBeOpened)
{
  EXPECT_THROW(vrex::perfusion::ReadAIFFile("/no/such/aif.csv"), std::runtime_error);
  EXPECT_THROW(vrex::perfusion::ReadAIFFile(""), std::runtime_error);
}

namespace
{
// Each value is computed from its index, not by repeated addition, so rounding errors do not pile
// up. The last one is first + step * (count - 1): Grid(0.0, 5.0, 60) ends at 295. A count of 0
// gives an empty grid.
std::vector<double> Grid(double first, double step, unsigned int count)
{
  std::vector<double> grid;
  for (unsigned int k = 0; k < count; ++k)
    grid.push_back(first + step * k);
  return grid;
}

// An accepted row is checked for an empty text only, so its millisecondsHint and ranges are not
// read.
struct CoverageRow
{
  const char* name;
  std::vector<double> aifTimes;
  bool accepted;
  bool millisecondsHint;
  const char* ranges; // what the message says of both ranges
};

void PrintTo(const CoverageRow& row, std::ostream* os)
{
  *os << row.name;
}

class AIFCoverageTest : public ::testing::TestWithParam<CoverageRow>
{
};
} // namespace

// The series: 60 frames of 5 s, 0 to 295 s.
TEST_P(AIFCoverageTest, RefusesAnAIFThatDoesNotCoverTheSeriesNamingBothRanges)
{
  const CoverageRow& row = GetParam();
  // CheckAIFCoverage answers with the reason for a refusal, and with an empty text where the AIF
  // is accepted.
  const std::string text =
    vrex::perfusion::CheckAIFCoverage(row.aifTimes, Grid(0.0, 5.0, 60), "/data/aif.csv", "DCE");
  if (row.accepted)
  {
    EXPECT_EQ(text, "");
    return;
  }
  EXPECT_NE(text.find("The AIF file \"/data/aif.csv\" is refused"), std::string::npos) << text;
  EXPECT_NE(text.find(row.ranges), std::string::npos) << text;
  // Compared as two booleans, so the test also fails when the hint turns up in a row that does not
  // expect it.
  EXPECT_EQ(text.find("look like milliseconds") != std::string::npos, row.millisecondsHint) << text;
}

const CoverageRow coverageRows[] = {
  { "TheSeriesGrid", Grid(0.0, 5.0, 60), true, false, "" },
  { "FinerAndLonger", Grid(-2.0, 0.5, 700), true, false, "" },
  { "EndpointsWithinOnePercentOfAFrame", { 0.04, 100.0, 294.96 }, true, false, "" },
  { "OnlyTheFirst25Seconds", Grid(0.0, 0.5, 51), false, false,
    "its times run from 0 to 25, the series \"DCE\" runs from 0 s to 295 s" },
  { "StartsLate", Grid(10.0, 5.0, 60), false, false, "its times run from 10 to 305" },
  { "Milliseconds", Grid(0.0, 500.0, 600), false, true,
    "its times run from 0 to 299500, the series \"DCE\" runs from 0 s to 295 s" },
  { "OneSampleInTheRange", { 0.0, 1000.0 }, false, false, "its times run from 0 to 1000" },
};

INSTANTIATE_TEST_SUITE_P(Rows, AIFCoverageTest, ::testing::ValuesIn(coverageRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AIFCoverage, NothingToCheckWithoutTimesOrSeries)
{
  EXPECT_EQ(vrex::perfusion::CheckAIFCoverage({}, Grid(0.0, 1.0, 3), "a.csv", "DCE"), "");
  EXPECT_EQ(vrex::perfusion::CheckAIFCoverage({ 0.0, 1.0 }, {}, "a.csv", "DCE"), "");
}

namespace
{
// A gamma-variate bolus of peak 5 at `bolus` seconds, sampled every second over 0..duration.
std::vector<double> Bolus(const std::vector<double>& times, double bolus)
{
  std::vector<double> values;
  for (const double t : times)
  {
    // s counts the time since `bolus` in units of 10 s. The curve s * exp(1 - s) has its maximum 1
    // at s = 1, so the values reach 5 at bolus + 10 s: a bolus of 400 peaks at 410 s, the time the
    // refusal text has to name.
    const double s = (t - bolus) / 10.0;
    values.push_back(s > 0.0 ? 5.0 * s * std::exp(1.0 - s) : 0.0);
  }
  return values;
}

// The reference is handed to CheckAIFSignal along with the samples. `says` is looked for only in
// the text of a refused row.
struct SignalRow
{
  const char* name;
  std::vector<double> times;
  std::vector<double> values;
  double reference;
  bool accepted;
  const char* says; // a part of the reason
};

void PrintTo(const SignalRow& row, std::ostream* os)
{
  *os << row.name;
}

class AIFSignalTest : public ::testing::TestWithParam<SignalRow>
{
};

// 601 samples from 0 to 600 s, well past the series' end at 295 s, so a bolus can lie wholly after
// it. It must be defined above signalRows, whose initialisers read it: objects of one source file
// are initialised in the order of their definition.
const std::vector<double> LongGrid = Grid(0.0, 1.0, 601);
} // namespace

// The series: 60 frames of 5 s, 0 to 295 s.
TEST_P(AIFSignalTest, RefusesAnAIFThatIsZeroOverTheSeriesNamingWhereItRises)
{
  const SignalRow& row = GetParam();
  const std::string text = vrex::perfusion::CheckAIFSignal(row.times, row.values, Grid(0.0, 5.0, 60), row.reference,
                                                           "The AIF file \"/data/aif.csv\"", "DCE");
  if (row.accepted)
  {
    EXPECT_EQ(text, "");
    return;
  }
  // rfind with position 0 can match only at the very start, so this checks that the text begins
  // with the caller's description of the AIF.
  EXPECT_EQ(text.rfind("The AIF file \"/data/aif.csv\" is refused: it is zero up to the end of the series \"DCE\" (0 s "
                       "to 295 s",
                       0),
            0u)
    << text;
  EXPECT_NE(text.find(row.says), std::string::npos) << text;
}

// A bolus of 294 is accepted because at 295 s it has already risen to 5 * 0.1 * exp(0.9), about
// 1.23. The negative row shows that the magnitude counts, not the sign. In the last row 1e-10 is
// not zero, but it is against a reference of 1000, so it is refused as if it were.
const SignalRow signalRows[] = {
  { "ABolusAt20Seconds", LongGrid, Bolus(LongGrid, 20.0), 5.0, true, "" },
  { "ABolusStartingAtTheLastFrame", LongGrid, Bolus(LongGrid, 294.0), 5.0, true, "" },
  { "ANegativeAIF", { 0.0, 100.0, 295.0 }, { 0.0, -0.5, 0.0 }, 0.5, true, "" },
  // Linear between the samples: the AIF at 295 s is about 0.74 although no sample lies in the range.
  { "OnlyInterpolatedWithinTheRange", { -10.0, 400.0 }, { 0.0, 1.0 }, 1.0, true, "" },
  // The models convolve the AIF from its start: a bolus before the series still shapes every curve.
  { "ABolusBeforeTheSeriesStarts", { -100.0, -90.0, -1.0, 0.0, 295.0 }, { 0.0, 3.0, 0.0, 0.0, 0.0 }, 3.0, true, "" },
  { "ABolusAfterTheSeriesEnds", LongGrid, Bolus(LongGrid, 400.0), 5.0, false,
    "largest magnitude until then 0), it reaches 5 only at 410 s, after the series ends" },
  { "AllZero", LongGrid, std::vector<double>(LongGrid.size(), 0.0), 0.0, false,
    "largest magnitude until then 0). Every voxel would keep its start values. The AIF must rise within the "
    "series' time range." },
  { "RoundingNoiseBesideALargeSeries", { 0.0, 295.0 }, { 1e-10, -1e-10 }, 1000.0, false,
    "largest magnitude until then 1e-10" },
};

INSTANTIATE_TEST_SUITE_P(Rows, AIFSignalTest, ::testing::ValuesIn(signalRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A NaN or an infinite AIF value within the series makes every model curve NaN: refused before the fit,
// with the number of such samples; after the series' end it does not count.
TEST(AIFSignal, RefusesAnAIFThatIsNotFiniteWithinTheSeries)
{
  const auto check = [](const std::vector<double>& times, const std::vector<double>& values) {
    return vrex::perfusion::CheckAIFSignal(times, values, Grid(0.0, 5.0, 60), 2.0, "The AIF of the mask \"artery\"",
                                           "DCE");
  };
  EXPECT_EQ(check({ 0.0, 100.0, 200.0, 295.0 }, { 0.0, std::nan(""), 2.0, 1.0 }),
            "The AIF of the mask \"artery\" is refused: it holds NaN or infinite values up to the end of the series "
            "\"DCE\" (1 of its 4 samples until then). Every voxel's model curve would be NaN. The AIF must be "
            "finite within the series' time range.");
  // Both signs of infinity count as not finite, which makes two of the three samples.
  EXPECT_NE(check({ 0.0, 100.0, 295.0 }, { HUGE_VAL, -HUGE_VAL, 1.0 }).find("(2 of its 3 samples until then)"),
            std::string::npos);
  // The NaN at 400 s lies after the end at 295 s, and the samples up to there are finite, so the
  // AIF is accepted.
  EXPECT_EQ(check({ 0.0, 100.0, 295.0, 350.0, 400.0 }, { 0.0, 2.0, 1.0, 1.0, std::nan("") }), "");
}

// The second and third calls pass zeros, which are refused when they are checked against a series.
// The empty text therefore shows that the check was left out, for want of a series or because
// there are two times but one value.
TEST(AIFSignal, NothingToCheckWithoutSamplesSeriesOrMatchingLengths)
{
  EXPECT_EQ(vrex::perfusion::CheckAIFSignal({}, {}, Grid(0.0, 1.0, 3), 1.0, "The AIF", "DCE"), "");
  EXPECT_EQ(vrex::perfusion::CheckAIFSignal({ 0.0, 1.0 }, { 0.0, 0.0 }, {}, 1.0, "The AIF", "DCE"), "");
  EXPECT_EQ(vrex::perfusion::CheckAIFSignal({ 0.0, 1.0 }, { 0.0 }, Grid(0.0, 1.0, 3), 1.0, "The AIF", "DCE"), "");
}
