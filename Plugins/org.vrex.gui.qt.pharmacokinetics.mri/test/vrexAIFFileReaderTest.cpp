// The reader of arterial-input-function files, on small files written by
// the test: what is read, what fails with which text and line, and that a
// failing file answers nothing.
#include "vrexAIFFileReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
std::string WriteFile(const std::string& name, const std::string& content)
{
  std::ofstream file(name, std::ios::binary);
  file << content;
  return name;
}

struct AIFRow
{
  const char* name;
  std::string content;
  std::vector<double> times;
  std::vector<double> values;
  unsigned int failingLine; // 0: the file reads
  std::string error;        // the text of the failing line
};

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
  const std::string path = WriteFile(std::string(row.name) + ".csv", row.content);
  if (row.failingLine == 0)
  {
    const auto samples = vrex::perfusion::ReadAIFFile(path);
    EXPECT_EQ(samples.times, row.times);
    EXPECT_EQ(samples.values, row.values);
    return;
  }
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
