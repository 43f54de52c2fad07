/*
 * Turns the JSON description of a grid of render windows into a checked Layout. ReadFile loads the
 * text, Parse makes JSON of it, and Interpret checks every entry and fills the layout. A failing
 * step returns false with a message in error; layout and description are assigned only after all
 * checks have passed, so a refused input leaves the caller's earlier values as they were.
 */
#include "vrexMxNLayoutReader.h"

#include "QvrexRenderWindow.h"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace vrex
{
namespace
{
// A whole number of the JSON value in [low, high]. The value is compared as
// it was written: 4294967297 is not 1, -4294967296 is not 0.
bool WholeNumberIn(const nlohmann::json& value, long long low, long long high, int& result)
{
  // Must come before the signed case: is_number_integer is also true for unsigned values, and
  // reading a very large one as signed would wrap it into another number.
  if (value.is_number_unsigned())
  {
    const std::uint64_t number = value.get<std::uint64_t>();
    // A negative high is caught first, since the cast would make it a huge unsigned limit. Once
    // number is no larger than high, it fits a long long and can be compared with low.
    if (high < 0 || number > static_cast<std::uint64_t>(high) || static_cast<long long>(number) < low)
      return false;
    result = static_cast<int>(number);
    return true;
  }
  if (value.is_number_integer())
  {
    const std::int64_t number = value.get<std::int64_t>();
    if (number < low || number > high)
      return false;
    result = static_cast<int>(number);
    return true;
  }
  return false;
}

std::string Text(const nlohmann::json& value)
{
  // Long values (a number of a thousand digits) are cut for the message.
  std::string text = value.dump();
  if (text.size() > 40)
    text = text.substr(0, 40) + "...";
  return text;
}
} // namespace

bool MxNLayoutReader::Interpret(const nlohmann::json& d, Layout& layout, std::string& error)
{
  if (!d.is_object())
  {
    error = "The layout is not a JSON object.";
    return false;
  }
  // The type check refuses 2.0 as well as "2", because JSON numbers with a fraction part are
  // stored as floating point. The key is looked for first, as reading a missing key of a const
  // object is undefined.
  for (const char* key : { "rows", "columns" })
    if (!d.contains(key) || !d[key].is_number_integer())
    {
      error = "The layout needs whole numbers \"rows\" and \"columns\".";
      return false;
    }
  int rows = 0, columns = 0;
  if (!WholeNumberIn(d["rows"], 1, MaximumExtent, rows) || !WholeNumberIn(d["columns"], 1, MaximumExtent, columns))
  {
    error = "A layout needs 1 to " + std::to_string(MaximumExtent) + " rows and columns, not " + Text(d["rows"]) +
            " x " + Text(d["columns"]) + ".";
    return false;
  }
  if (!d.contains("windows") || !d["windows"].is_array())
  {
    error = "The layout needs a \"windows\" list.";
    return false;
  }
  const std::string extent = std::to_string(rows) + " x " + std::to_string(columns);
  // One entry for each grid cell, sized after both extents have passed their check. The flags in
  // given run parallel to it and reveal duplicates and gaps.
  std::vector<Window> windows(static_cast<std::size_t>(rows * columns));
  std::vector<bool> given(windows.size(), false);
  for (const nlohmann::json& w : d["windows"])
  {
    if (!w.is_object() || !w.contains("row") || !w.contains("column") || !w["row"].is_number_integer() ||
        !w["column"].is_number_integer())
    {
      error = "Each window of the layout needs a whole \"row\" and \"column\".";
      return false;
    }
    int row = 0, column = 0;
    if (!WholeNumberIn(w["row"], 0, rows - 1, row) || !WholeNumberIn(w["column"], 0, columns - 1, column))
    {
      error = "The window at row " + Text(w["row"]) + ", column " + Text(w["column"]) + " lies outside the " + extent +
              " layout.";
      return false;
    }
    const std::string place = "row " + std::to_string(row) + ", column " + std::to_string(column);
    // Cells are numbered row by row, whatever the order of the list: in a 2 x 3 layout, row 1,
    // column 2 is entry 1 * 3 + 2 = 5.
    const std::size_t i = static_cast<std::size_t>(row * columns + column);
    if (given[i])
    {
      error = "The layout names the window at " + place + " twice.";
      return false;
    }
    given[i] = true;
    if (!w.contains("viewDirection") || !w["viewDirection"].is_string())
    {
      error = "The window at " + place + " has no \"viewDirection\".";
      return false;
    }
    const std::string name = w["viewDirection"].get<std::string>();
    // "3D" as people write it, "3d" as the display saves it.
    const int direction = QvrexRenderWindow::GetLayoutIndexFromName(QString::fromStdString(name).toLower());
    if (direction < 0)
    {
      error = "Unknown view direction " + Text(w["viewDirection"]) + " (axial, sagittal, coronal or 3d).";
      return false;
    }
    windows[i].viewDirection = direction;
    // The "nodes" key is optional; without it the window's list stays empty. An empty list in the
    // file gives the same result.
    if (w.contains("nodes"))
    {
      if (!w["nodes"].is_array())
      {
        error = "The \"nodes\" of a window must be a list of names.";
        return false;
      }
      for (const nlohmann::json& n : w["nodes"])
      {
        if (!n.is_string())
        {
          error = "The \"nodes\" of a window must be a list of names.";
          return false;
        }
        windows[i].nodes.push_back(n.get<std::string>());
      }
    }
  }
  // Reports the first gap in row order. The index is split back into its place: with 3 columns,
  // entry 5 is row 5 / 3 = 1, column 5 % 3 = 2.
  for (std::size_t i = 0; i < given.size(); ++i)
    if (!given[i])
    {
      error = "The layout has no window at row " + std::to_string(i / static_cast<std::size_t>(columns)) +
              ", column " + std::to_string(i % static_cast<std::size_t>(columns)) + ".";
      return false;
    }
  layout.rows = rows;
  layout.columns = columns;
  layout.windows = std::move(windows);
  return true;
}

bool MxNLayoutReader::Parse(const std::string& text, nlohmann::json& description, Layout& layout, std::string& error)
{
  // Strict: anything but white space after the object is an error, not
  // ignored.
  nlohmann::json parsed;
  try
  {
    parsed = nlohmann::json::parse(text);
  }
  catch (const nlohmann::json::exception& e)
  {
    error = std::string("It is no valid JSON: ") + e.what();
    return false;
  }
  if (!Interpret(parsed, layout, error))
    return false;
  // Moved last, since Interpret reads parsed. Description and layout so change together or not at
  // all.
  description = std::move(parsed);
  return true;
}

bool MxNLayoutReader::ReadFile(const std::string& fileName,
                               nlohmann::json& description,
                               Layout& layout,
                               std::string& error)
{
  const std::string file = "The layout file \"" + fileName + "\"";
  std::ifstream stream(fileName, std::ios::binary);
  if (!stream)
  {
    error = file + " cannot be read.";
    return false;
  }
  std::ostringstream text;
  text << stream.rdbuf();
  // An empty file is not caught here: its text is empty, and Parse refuses that as invalid JSON.
  if (stream.bad())
  {
    error = file + " cannot be read.";
    return false;
  }
  // Parse writes into a string of its own, so that the final message can name the file before the
  // reason.
  std::string reason;
  if (!Parse(text.str(), description, layout, reason))
  {
    error = file + " is refused. " + reason;
    return false;
  }
  return true;
}
} // namespace vrex
