/*
 * Tests the helpers that run programs and Python scripts and that read CSV files through Python.
 * The script tests check arguments, both output streams and exit codes. ReadCsvTable takes each
 * CsvCase, writes its text to a file and compares the rows that come back. File names are
 * relative, so the files land in the current working directory.
 */
#include "vrexPythonTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
using namespace vrex::testing;
using Rows = std::vector<std::vector<std::string>>;

TEST(PythonTestSupport, RunsTheSystemPythonWithNumpyScipyAndNibabel)
{
  const char* const head = "/usr/share/mricron/templates/ch2.nii.gz";
  ASSERT_TRUE(std::filesystem::exists(head)) << "mricron-data is not installed";
  const ProgramRun run = RunPython("import sys, numpy, scipy, nibabel\n"
                                   "print(sys.executable)\n"
                                   "print(tuple(int(n) for n in nibabel.load(sys.argv[1]).shape))\n",
                                   { head });
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "/usr/bin/python3\n(181, 217, 181)\n");
}

TEST(PythonTestSupport, ReportsTheScriptsExitCodeAndStreams)
{
  // The argument holds both kinds of quotes and a space, so quoting errors on the way to the
  // script would change the echoed text.
  const ProgramRun run = RunPython("import sys\nsys.stdout.write(sys.argv[1])\nsys.stderr.write('bad')\nsys.exit(3)\n",
                                   { "it's \"quoted\"" });
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "it's \"quoted\"");
  EXPECT_EQ(run.err, "bad");
  // A program that cannot be started shows up as exit code 127, the code shells use for a command
  // not found, and not as an exception.
  EXPECT_EQ(RunProgram("/no/such/program", {}).exitCode, 127);
}

struct CsvCase
{
  const char* name;
  std::string text;
  char delimiter;
  Rows rows; // as Python's csv module reads them
};

// The case by its name in the test listing.
void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }

class ReadCsvTable : public ::testing::TestWithParam<CsvCase>
{
};

TEST_P(ReadCsvTable, ReadsAsPythonsCsvModule)
{
  // The case name doubles as the file name, so names must be unique and valid in a path.
  const std::string path = std::string(GetParam().name) + ".csv";
  {
    // Binary mode keeps \r\n as given, and the inner block closes the file before Python opens it.
    std::ofstream file(path, std::ios::binary);
    file << GetParam().text;
  }
  EXPECT_EQ(ReadCsvWithPython(path, GetParam().delimiter), GetParam().rows);
}

// A blank line gives a row without fields, while a quoted empty string gives a row with one empty
// field. The Utf8 literals are split before "e" because a hex escape would otherwise take that
// letter as another digit.
const CsvCase CsvCases[] = {
  { "Plain", "a,b,c\n1,2,3\n", ',', { { "a", "b", "c" }, { "1", "2", "3" } } },
  { "QuotedCommasTabsAndLineBreaks",
    "\"x, y\",\"tab\there\",\"two\nlines\"\r\n\"say \"\"hi\"\"\",,\n",
    ',',
    { { "x, y", "tab\there", "two\nlines" }, { "say \"hi\"", "", "" } } },
  { "BlankLineAndOneEmptyField", "a\n\n\"\"\n", ',', { { "a" }, {}, { "" } } },
  { "Semicolons", "\"1;5\";2,5\n", ';', { { "1;5", "2,5" } } },
  { "Tabs", "a b\t\"c\td\"\n", '\t', { { "a b", "c\td" } } },
  { "Utf8", "Gr\xc3\xb6\xc3\x9f" "e,\"\xc2\xb5m\"\n", ',', { { "Gr\xc3\xb6\xc3\x9f" "e", "\xc2\xb5m" } } },
};

INSTANTIATE_TEST_SUITE_P(PythonTestSupport, ReadCsvTable, ::testing::ValuesIn(CsvCases),
                         [](const ::testing::TestParamInfo<CsvCase>& info) { return std::string(info.param.name); });

TEST(PythonTestSupport, AFileThatCannotBeReadThrows)
{
  EXPECT_THROW(ReadCsvWithPython("no-such-file.csv"), std::runtime_error);
}
} // namespace
