// The MxN layout file reader: sound layouts, counts and places outside
// their range as written (also those that would wrap in an int), trailing
// text and other malformed files; every refusal of a file names it.
#include "QvrexRenderWindow.h"
#include "vrexMxNLayoutReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// One file and its expected outcome. The value of rows picks the branch in the test: above 0 the
// file must be read and rows is compared, 0 means it must be refused and said is looked for in the
// error.
struct LayoutFileCase
{
  const char* what;
  const char* text;
  int rows;         // 0: refused
  // Left empty for accepted files, where it is not looked at; an empty text would be found in any
  // error, so a refusal needs a real fragment here.
  const char* said; // part of the reason of a refusal
};

// The large numbers are chosen around 32 bits: 4294967297 is 2^32 + 1 and would become 1 in a
// 32-bit int, while 4294967296 and -4294967296 would become 0. Each of them would then pass for a
// sound 1 x 1 layout, so these cases fail if the reader narrows a number before checking its
// range. 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit integer as well.
const LayoutFileCase kLayoutFileCases[] = {
  { "one axial window", R"({"rows": 1, "columns": 1, "windows": [{"row": 0, "column": 0, "viewDirection": "axial"}]})",
    1, "" },
  { "white space after the object",
    "{\"rows\": 1, \"columns\": 1, \"windows\": [{\"row\": 0, \"column\": 0, \"viewDirection\": \"3d\"}]}\n \t\n", 1,
    "" },
  { "rows that wrap to 1", R"({"rows": 4294967297, "columns": 1, "windows": [{"row": 0, "column": 0, "viewDirection": "axial"}]})",
    0, "4294967297" },
  { "a row that wraps to 0",
    R"({"rows": 1, "columns": 1, "windows": [{"row": -4294967296, "column": 0, "viewDirection": "3d", "nodes": ["mask"]}]})",
    0, "-4294967296" },
  { "columns beyond int64",
    R"({"rows": 1, "columns": 18446744073709551615, "windows": [{"row": 0, "column": 0, "viewDirection": "axial"}]})", 0,
    "18446744073709551615" },
  { "columns 2^32 + 1 (wraps to 1)",
    R"({"rows": 1, "columns": 4294967297, "windows": [{"row": 0, "column": 0, "viewDirection": "axial"}]})", 0,
    "1 to 16 rows and columns" },
  { "a column that wraps to 0",
    R"({"rows": 1, "columns": 1, "windows": [{"row": 0, "column": 4294967296, "viewDirection": "axial"}]})", 0,
    "lies outside the 1 x 1 layout" },
  { "17 rows", R"({"rows": 17, "columns": 1, "windows": []})", 0, "1 to 16 rows and columns" },
  { "0 columns", R"({"rows": 1, "columns": 0, "windows": []})", 0, "1 to 16 rows and columns" },
  { "-1 rows", R"({"rows": -1, "columns": 1, "windows": []})", 0, "1 to 16 rows and columns" },
  { "rows as a fraction", R"({"rows": 1.5, "columns": 1, "windows": []})", 0, "whole numbers" },
  { "trailing text",
    R"({"rows": 1, "columns": 1, "windows": [{"row": 0, "column": 0, "viewDirection": "axial"}]} this is no JSON)", 0,
    "no valid JSON" },
  { "a second object",
    R"({"rows": 1, "columns": 1, "windows": [{"row": 0, "column": 0, "viewDirection": "axial"}]}{})", 0,
    "no valid JSON" },
  { "cut short", R"({"rows": 2, )", 0, "no valid JSON" },
  { "empty", "", 0, "no valid JSON" },
  { "a list", "[1, 2]", 0, "not a JSON object" },
  { "a missing window", R"({"rows": 1, "columns": 2, "windows": [{"row": 0, "column": 0, "viewDirection": "axial"}]})",
    0, "no window at row 0, column 1" },
  { "a window twice",
    R"({"rows": 1, "columns": 1, "windows": [{"row": 0, "column": 0, "viewDirection": "axial"},
        {"row": 0, "column": 0, "viewDirection": "axial"}]})",
    0, "twice" },
  { "an unknown direction",
    R"({"rows": 1, "columns": 1, "windows": [{"row": 0, "column": 0, "viewDirection": "oblique"}]})", 0, "oblique" },
  { "a node that is no name",
    R"({"rows": 1, "columns": 1, "windows": [{"row": 0, "column": 0, "viewDirection": "axial", "nodes": [3]}]})", 0,
    "list of names" },
};

TEST(vrexMxNLayoutReader, FilesAreReadOrRefusedNamingTheFile)
{
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  int index = 0;
  for (const LayoutFileCase& c : kLayoutFileCases)
  {
    SCOPED_TRACE(c.what);
    const std::string file = directory.filePath(QString("layout %1.json").arg(index++)).toStdString();
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before ReadFile opens it. Binary mode writes the line ends as they stand
    // in the table.
    std::ofstream(file, std::ios::binary) << c.text;
    // Declared inside the loop, so neither a layout nor an error of an earlier case can satisfy
    // the checks of this one.
    nlohmann::json description;
    vrex::MxNLayoutReader::Layout layout;
    std::string error;
    const bool accepted = vrex::MxNLayoutReader::ReadFile(file, description, layout, error);
    if (c.rows > 0)
    {
      // A failed assertion ends the whole test, so the cases after a wrongly refused file are not
      // run; the checks of a refusal use EXPECT and go on.
      ASSERT_TRUE(accepted) << error;
      EXPECT_EQ(c.rows, layout.rows);
      EXPECT_EQ(static_cast<std::size_t>(layout.rows * layout.columns), layout.windows.size());
      EXPECT_TRUE(error.empty());
      continue;
    }
    EXPECT_FALSE(accepted);
    EXPECT_NE(std::string::npos, error.find("\"" + file + "\"")) << error;
    EXPECT_NE(std::string::npos, error.find(c.said)) << error;
    EXPECT_EQ(0, layout.rows) << "a refused file gives no layout";
  }
  std::string error;
  nlohmann::json description;
  vrex::MxNLayoutReader::Layout layout;
  // Nothing is written under this name, so the failure is one of opening the file rather than
  // parsing it.
  const std::string missing = directory.filePath("missing.json").toStdString();
  EXPECT_FALSE(vrex::MxNLayoutReader::ReadFile(missing, description, layout, error));
  EXPECT_NE(std::string::npos, error.find(missing)) << error;
}

// Every place of a 16 x 16 layout, given in reverse order, lands row by row.
TEST(vrexMxNLayoutReader, WindowsAreOrderedRowByRow)
{
  nlohmann::json windows = nlohmann::json::array();
  const char* directions[] = { "axial", "sagittal", "coronal", "3d" };
  // Runs from the last place to the first: 255 is row 15, column 15, and 17 is row 1, column 1
  // with direction 17 % 4 = 1, sagittal. As 16 is a multiple of 4, the directions repeat in each
  // row and cannot tell rows apart; the number given as node name is what identifies a place.
  for (int i = 255; i >= 0; --i)
    windows.push_back({ { "row", i / 16 }, { "column", i % 16 }, { "viewDirection", directions[i % 4] },
                        { "nodes", { std::to_string(i) } } });
  const nlohmann::json description = { { "rows", 16 }, { "columns", 16 }, { "windows", windows } };
  vrex::MxNLayoutReader::Layout layout;
  std::string error;
  ASSERT_TRUE(vrex::MxNLayoutReader::Interpret(description, layout, error)) << error;
  // Must hold before the loop, which indexes the windows up to 255.
  ASSERT_EQ(256u, layout.windows.size());
  for (int i = 0; i < 256; ++i)
  {
    EXPECT_EQ(QvrexRenderWindow::GetLayoutIndexFromName(directions[i % 4]), layout.windows[i].viewDirection) << i;
    EXPECT_EQ(std::vector<std::string>{ std::to_string(i) }, layout.windows[i].nodes) << i;
  }
}
// View directions are read in any case: "3D" as the manual writes it.
TEST(vrexMxNLayoutReader, ViewDirectionsAreReadInAnyCase)
{
  const struct
  {
    const char* written;
    QvrexRenderWindow::LayoutIndex read;
  } cases[] = {
    { "3d", QvrexRenderWindow::ThreeD },        { "3D", QvrexRenderWindow::ThreeD },
    { "Axial", QvrexRenderWindow::Axial },      { "SAGITTAL", QvrexRenderWindow::Sagittal },
    { "coRonal", QvrexRenderWindow::Coronal },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.written);
    // The extra braces around the window make the value of "windows" a list holding one object;
    // without them nlohmann::json would take the three pairs for an object.
    const nlohmann::json description = {
      { "rows", 1 }, { "columns", 1 }, { "windows", { { { "row", 0 }, { "column", 0 }, { "viewDirection", c.written } } } }
    };
    vrex::MxNLayoutReader::Layout layout;
    std::string error;
    ASSERT_TRUE(vrex::MxNLayoutReader::Interpret(description, layout, error)) << error;
    EXPECT_EQ(static_cast<int>(c.read), layout.windows.front().viewDirection);
  }
}
} // namespace
