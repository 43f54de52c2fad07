// The text tables of the chart library that need no web view: the colour
// check and the example helper's name tables, pair conversion and data sets.
#include "QvrexChartWidget.h"
#include "vrexChartExampleTestHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  using Helper = vrex::ChartExampleTestHelper;
  using Color = QvrexChartWidget::ChartColor;

  // The order counts: the name table test takes a name's index here as the expected value of its
  // ChartColor, so "red" is 0 and "grey" is 23. An entry added or moved here has to match the
  // enumeration. The spelling is the one the lookup knows.
  const std::vector<std::string> ColorNames = {"red",   "orange", "yellow", "green",      "blue",      "purple",
                                               "brown", "magenta", "tan",   "cyan",       "olive",     "maroon",
                                               "navy",  "aquamarine", "turqouise", "silver", "lime",   "teal",
                                               "indigo", "violet", "pink",  "black",      "white",     "grey"};
}

TEST(CheckForCorrectHexTest, PrefixesHashOnlyToTextsWithAHexRun)
{
  struct Case
  {
    // The input, also printed when its case fails.
    std::string text;
    std::string stored;
  };
  // What decides is the longest run of hex digits. "abc" has three and gets the hash, "ab" has two
  // and stays as it is. In "red" only "ed" counts, in "rgb(1,2,3)" the digits stand alone. A text
  // that already starts with a hash doesn't get a second one.
  const std::vector<Case> cases = {
    {"ff0000", "#ff0000"}, {"abc", "#abc"},   {"00ff00", "#00ff00"}, {"ABCDEF", "#ABCDEF"},
    {"#00ff00", "#00ff00"}, {"red", "red"},   {"", ""},              {"#abc", "#abc"},
    {"ab", "ab"},           {"xx12345yy", "#xx12345yy"}, // a search: any run of three digits counts
    {"rgb(1,2,3)", "rgb(1,2,3)"}};
  for (const Case& c : cases)
    EXPECT_EQ(CheckForCorrectHex(c.text), c.stored) << c.text;
  // Colour names have to pass through unchanged, which works because none holds three hex letters
  // in a row: "black" has "ac", "green" has "ee", "teal" has "ea".
  for (const std::string& name : ColorNames)
    EXPECT_EQ(CheckForCorrectHex(name), name);
}

TEST(ChartExampleTestHelperTest, NameTablesMapBackToTheEnumerations)
{
  using Type = QvrexChartWidget::ChartType;
  struct TypeCase
  {
    const char* text;
    Type type;
  };
  // The last three rows are texts outside the table, which fall back to bar. The underscore in
  // "area_spline" matters: with a hyphen the text is unknown.
  const std::vector<TypeCase> types = {{"bar", Type::bar},         {"line", Type::line},
                                       {"spline", Type::spline},   {"pie", Type::pie},
                                       {"area", Type::area},       {"area_spline", Type::area_spline},
                                       {"scatter", Type::scatter}, {"area-spline", Type::bar},
                                       {"Bar", Type::bar},         {"", Type::bar}};
  for (const TypeCase& c : types)
    EXPECT_EQ(Helper::ReturnChartTypeByString(c.text), c.type) << c.text;
  // Pins the numbers as well as the names, so reordering ChartType fails here: area_spline is 5,
  // and the fallback bar is 0.
  EXPECT_EQ(static_cast<int>(Helper::ReturnChartTypeByString("area_spline")), 5);
  EXPECT_EQ(static_cast<int>(Helper::ReturnChartTypeByString("area-spline")), 0);

  // Ties each name to its numeric value through its index in ColorNames.
  for (std::size_t value = 0; value < ColorNames.size(); ++value)
    EXPECT_EQ(static_cast<std::size_t>(Helper::ReturnChartColorByString(ColorNames[value])), value) << ColorNames[value];
  // A text that misses the table by one letter gives red, the entry with value 0, and so does a
  // hex value: this lookup takes names only.
  EXPECT_EQ(Helper::ReturnChartColorByString("turquoise"), Color::red);
  EXPECT_EQ(Helper::ReturnChartColorByString("#ff0000"), Color::red);

  using Style = QvrexChartWidget::LineStyle;
  EXPECT_EQ(Helper::ReturnChartStyleByString("solid"), Style::solid);
  EXPECT_EQ(Helper::ReturnChartStyleByString("dashed"), Style::dashed);
  // "dotted" is not a known style text here and gives the fallback, solid.
  EXPECT_EQ(Helper::ReturnChartStyleByString("dotted"), Style::solid);
}

TEST(ChartExampleTestHelperTest, ToStdPairListPairsUpToTheShorterList)
{
  using Pairs = std::vector<std::pair<double, double>>;
  struct Case
  {
    QVariantList x;
    QVariantList y;
    Pairs pairs;
  };
  // The result is as long as the shorter list, so an empty x list gives no pairs whatever y holds.
  // In the last row the values are converted to double: the text "2.5" becomes 2.5 and the text
  // "x", which is no number, becomes 0.
  const std::vector<Case> cases = {
    {{1, 2, 3}, {4, 5, 6}, {{1, 4}, {2, 5}, {3, 6}}},
    {{1, 2, 3}, {4}, {{1, 4}}}, // a short y list is not read past its end
    {{1}, {4, 5}, {{1, 4}}},
    {{}, {4}, {}},
    {{QStringLiteral("2.5"), 1.5f}, {7, QStringLiteral("x")}, {{2.5, 7}, {1.5, 0}}}};
  for (const Case& c : cases)
    EXPECT_EQ(Helper::ToStdPairList(c.x, c.y), c.pairs);
}

TEST(ChartExampleTestHelperTest, DataSetsHoldTheirTables)
{
  // Owns its data through a unique_ptr and so can't be copied. That is why the sets stand in a
  // plain array: a vector filled from a braced list would have to copy them.
  struct DataSet
  {
    std::unique_ptr<QvrexChartxyData> data;
    // The first of ten consecutive values.
    double first;
    const char* label;
    const char* color;
  };
  DataSet sets[] = {{Helper::GetDataOne(), 0, "DataOne", "red"},
                    {Helper::GetDataTwo(), 10, "DataTwo", "green"},
                    {Helper::GetDataThree(), 20, "DataThree", "blue"},
                    {Helper::GetDataFour(), 30, "DataFour", "yellow"},
                    {Helper::GetDataFive(), 40, "DataFive", "black"}};
  for (const DataSet& set : sets)
  {
    SCOPED_TRACE(set.label);
    QVariantList values;
    // Both axes hold the same run, for DataTwo 10 to 19.
    for (int i = 0; i < 10; ++i)
      values.append(set.first + i);
    EXPECT_EQ(set.data->GetXData(), values);
    EXPECT_EQ(set.data->GetYData(), values);
    EXPECT_EQ(set.data->GetLabel().toString(), QString::fromLatin1(set.label));
    EXPECT_EQ(set.data->GetChartType().toString(), QStringLiteral("bar"));
    EXPECT_EQ(set.data->GetColor().toString(), QString::fromLatin1(set.color));
    EXPECT_EQ(set.data->GetLineStyle().toString(), QStringLiteral("solid"));
    // An invalid QVariant means that the set carries no label count at all, which differs from a
    // count of 0.
    EXPECT_FALSE(set.data->GetLabelCount().isValid());
  }
}
