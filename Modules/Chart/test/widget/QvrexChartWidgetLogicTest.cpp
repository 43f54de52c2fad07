// The chart widget's own logic (labels, series numbers, options, errors,
// logs), its construction settings, the example helper on a real widget and
// the widget's lifetime with pages loaded and loading.
#include "QvrexChartData.h"
#include "QvrexChartWidget.h"
#include "QvrexChartxyData.h"
#include "vrexChartExampleTestHelper.h"
#include "vrexChartPageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <stdexcept>

using vrex::testing::RecordTexts;
using vrex::testing::Records;
using Widget = QvrexChartWidget;

namespace
{
  // Answers which of the candidates the widget knows, in the candidates' order. A comparison with
  // the expected list therefore shows absent labels as well as present ones.
  std::vector<std::string> Labels(const Widget& widget, const std::vector<std::string>& candidates)
  {
    std::vector<std::string> labels;
    for (const std::string& label : candidates)
    {
      if (widget.GetDataElementByLabel(label) != nullptr)
        labels.push_back(label);
    }
    return labels;
  }

  // Looks the object up under its published name. When that name is not registered, value()
  // answers null and qobject_cast passes the null on, so callers assert on the pointer before they
  // use it.
  QvrexChartData* ChartDataOf(const Widget& widget)
  {
    // Published to the page at Show; the test reads it back from the channel.
    return qobject_cast<QvrexChartData*>(
      vrex::testing::ViewOf(widget)->page()->webChannel()->registeredObjects().value(QStringLiteral("chartData")));
  }
}

// Checks a widget that has not been shown and has run no event loop, so only what the constructor
// sets synchronously may be tested here.
TEST(QvrexChartWidgetLogicTest, ConstructionSettings)
{
  Widget widget;
  EXPECT_EQ(widget.sizeHint(), QSize(400, 300));
  QWebEngineView* view = vrex::testing::ViewOf(widget);
  ASSERT_NE(view, nullptr);
  // ViewOf searches the children recursively, so the parent is compared to prove that the view
  // sits directly in the widget.
  EXPECT_EQ(view->parent(), &widget);
  EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_FALSE(view->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
  EXPECT_FALSE(view->settings()->testAttribute(QWebEngineSettings::FocusOnNavigationEnabled));
  // The load has not finished at this point. requestedUrl() already names the page asked for,
  // while url() may still lag behind.
  EXPECT_EQ(view->page()->requestedUrl(), QUrl(QStringLiteral("qrc:///Chart/empty.html")));
  EXPECT_NE(view->page()->webChannel(), nullptr);
  // A QWebEnginePage does not own its channel, so the parent is what ties the channel's lifetime
  // to the widget.
  EXPECT_EQ(view->page()->webChannel()->parent(), &widget);
  auto* layout = qobject_cast<QGridLayout*>(widget.layout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
  // indexOf answers -1 for a widget outside the layout; 0 means that the view is its first item.
  EXPECT_EQ(layout->indexOf(view), 0);
}

// Labels are the keys of the series, so a taken label gets the first free number from 0 appended.
// The series number is separate: it is fixed when the series is added and survives renaming and
// removal of others.
TEST(QvrexChartWidgetLogicTest, LabelsAreMadeUniqueAndSeriesNumbersStay)
{
  Widget widget;
  for (int i = 0; i < 3; ++i)
    widget.AddData1D({1, 2}, "a", Widget::ChartType::line);
  // The first series keeps "a", the second becomes "a0" and the third "a1". "a2" is among the
  // candidates to show that numbering went no further.
  EXPECT_EQ(Labels(widget, {"a", "a0", "a1", "a2"}), (std::vector<std::string>{"a", "a0", "a1"}));

  // The series still holds "a" while the new label is checked, so renaming it to its own name
  // counts as a clash. With "a", "a0" and "a1" taken it ends up as "a2", still with series number
  // 0.
  widget.UpdateLabel("a", "a");
  EXPECT_EQ(widget.GetDataElementByLabel("a2")->GetLabelCount(), QVariant(0u));
  EXPECT_EQ(widget.GetDataElementByLabel("a"), nullptr);

  Widget other;
  other.AddData1D({1}, "a0");
  other.AddData1D({1}, "a");
  // "a" is taken and "a0" was given out by hand, so the number 0 is skipped and this series
  // becomes "a1".
  other.AddData1D({1}, "a");
  EXPECT_EQ(Labels(other, {"a0", "a", "a1"}), (std::vector<std::string>{"a0", "a", "a1"}));

  // m_LabelCount is the number of series before a series, never renumbered.
  Widget counted;
  counted.AddData1D({1}, "first");
  counted.AddData1D({1}, "second");
  counted.AddData1D({1}, "third");
  // The numbers so far are 0, 1 and 2. Removing "second" leaves two series, so "fourth" gets 2 as
  // well: series numbers can repeat and must not serve as unique keys.
  counted.RemoveData("second");
  counted.AddData2D({{0, 1}}, "fourth");
  EXPECT_EQ(counted.GetDataElementByLabel("first")->GetLabelCount(), QVariant(0u));
  EXPECT_EQ(counted.GetDataElementByLabel("third")->GetLabelCount(), QVariant(2u));
  EXPECT_EQ(counted.GetDataElementByLabel("fourth")->GetLabelCount(), QVariant(2u));
  // QVariant compares numbers across types, so the comparisons above would also accept a signed
  // int. The stored type needs its own check.
  EXPECT_EQ(counted.GetDataElementByLabel("fourth")->GetLabelCount().userType(), int(QMetaType::UInt));
}

// The setters take enumerators and plain vectors, while the series keeps strings and variant lists
// for the page. The pointer fetched once stays in use to the end, so updates must change the
// series in place and not replace it.
TEST(QvrexChartWidgetLogicTest, SeriesOperationsStoreTheirPageStrings)
{
  Widget widget;
  widget.AddData1D({3, 5}, "a", Widget::ChartType::area_spline);
  QvrexChartxyData* series = widget.GetDataElementByLabel("a");
  ASSERT_NE(series, nullptr);
  // One-dimensional data has no x values of its own; the indexes 0 and 1 are filled in, as
  // doubles.
  EXPECT_EQ(series->GetXData(), (QVariantList{0.0, 1.0}));
  EXPECT_EQ(series->GetChartType(), QVariant(QStringLiteral("area-spline")));

  QSignalSpy colorChanged(series, &QvrexChartxyData::SignalColorChanged);
  struct ColorCase
  {
    std::string text;
    QString stored;
  };
  // Six hex digits without a leading "#" get one, so "00ff00" is stored as "#00ff00". A colour
  // name and a text that already has its "#" are stored as given.
  for (const ColorCase& c : std::vector<ColorCase>{{"00ff00", "#00ff00"}, {"blue", "blue"}, {"#abc", "#abc"}})
  {
    widget.SetColor("a", c.text);
    EXPECT_EQ(series->GetColor().toString(), c.stored);
  }
  // Three SetColor calls, one signal each.
  EXPECT_EQ(colorChanged.count(), 3);

  widget.SetLineStyle("a", Widget::LineStyle::dashed);
  widget.SetMarkerSymbol("a", Widget::MarkerSymbol::star_triangle_down);
  // With a single list only the plus side is filled and the minus side stays empty; the call for y
  // below passes both.
  widget.SetXErrorBars("a", {1, 2});
  widget.SetYErrorBars("a", {1, 2}, {0.5, 0.5});
  EXPECT_EQ(series->GetLineStyle(), QVariant(QStringLiteral("dashed")));
  EXPECT_EQ(series->GetMarkerSymbol(), QVariant(QStringLiteral("star-triangle-down")));
  EXPECT_EQ(series->GetXErrorDataPlus(), (QVariantList{1.0, 2.0}));
  EXPECT_TRUE(series->GetXErrorDataMinus().isEmpty());
  EXPECT_EQ(series->GetYErrorDataMinus(), (QVariantList{0.5, 0.5}));

  // The new data has three values while the error bars were given for two points, so the update
  // drops the y error bars and does not keep them for the wrong points.
  widget.UpdateData1D({7, 8, 9}, "a");
  EXPECT_EQ(series->GetYData(), (QVariantList{7.0, 8.0, 9.0}));
  EXPECT_TRUE(series->GetYErrorDataPlus().isEmpty());
  widget.UpdateData2D({{5, 6}}, "a");
  EXPECT_EQ(series->GetXData(), (QVariantList{5.0}));
}

// Two kinds of bad input behave differently. RemoveData throws for an unknown label while the
// setters ignore it, and an enumerator outside its range throws std::out_of_range. In both cases
// the existing series and options must stay as they were.
TEST(QvrexChartWidgetLogicTest, UnknownLabelsAndOutOfRangeValues)
{
  Widget widget;
  widget.AddData1D({1, 2}, "a", Widget::ChartType::bar);
  QvrexChartxyData* series = widget.GetDataElementByLabel("a");

  // EXPECT_THROW would check only the type, and the message matters here too. FAIL leaves the test
  // if nothing is thrown.
  try
  {
    widget.RemoveData("b");
    FAIL() << "no exception";
  }
  catch (const std::invalid_argument& error)
  {
    EXPECT_STREQ(error.what(), "Cannot Remove Data because the label does not exist.");
  }
  EXPECT_EQ(widget.GetDataElementByLabel("a"), series);

  // The spy watches the existing series "a", to show that a call for the unknown "b" does not fall
  // through to another series.
  QSignalSpy colorChanged(series, &QvrexChartxyData::SignalColorChanged);
  widget.SetColor("b", "red");
  widget.SetChartType("b", Widget::ChartType::scatter);
  widget.UpdateLabel("b", "c");
  widget.SetPieLabels({"x"}, "b");
  EXPECT_EQ(colorChanged.count(), 0);
  EXPECT_EQ(widget.GetDataElementByLabel("c"), nullptr);

  // Only the type of the argument is used: passing any enumerator selects the enum, and the answer
  // is the value 99 of that enum.
  const auto outOfRange = [](auto value) { return static_cast<decltype(value)>(99); };
  EXPECT_THROW(widget.AddData1D({1}, "z", outOfRange(Widget::ChartType::bar)), std::out_of_range);
  EXPECT_THROW(widget.AddData2D({{1, 1}}, "z", outOfRange(Widget::ChartType::bar)), std::out_of_range);
  // The chart type is turned into its string before a series is stored, so a throwing add leaves
  // no half-made "z" behind.
  EXPECT_EQ(widget.GetDataElementByLabel("z"), nullptr);
  EXPECT_THROW(widget.SetChartType("a", outOfRange(Widget::ChartType::bar)), std::out_of_range);
  EXPECT_THROW(widget.SetLineStyle("a", outOfRange(Widget::LineStyle::solid)), std::out_of_range);
  // "b" does not exist, yet this throws, where SetColor for "b" above did nothing. The enumerator
  // is converted before the label is looked up, and the marker symbol below follows the same
  // order.
  EXPECT_THROW(widget.SetLineStyle("b", outOfRange(Widget::LineStyle::solid)), std::out_of_range);
  EXPECT_THROW(widget.SetMarkerSymbol("b", outOfRange(Widget::MarkerSymbol::x)), std::out_of_range);
  EXPECT_THROW(widget.SetYAxisScale(outOfRange(Widget::AxisScale::log)), std::out_of_range);
  EXPECT_THROW(widget.SetLegendPosition(outOfRange(Widget::LegendPosition::topLeft)), std::out_of_range);
  EXPECT_THROW(widget.SetTheme(outOfRange(Widget::ColorTheme::light)), std::out_of_range);
  EXPECT_EQ(series->GetChartType(), QVariant(QStringLiteral("bar")));
  // No valid line style or marker symbol was ever set, so the variants are still invalid and the
  // failed calls stored nothing in them.
  EXPECT_FALSE(series->GetLineStyle().isValid());
  EXPECT_FALSE(series->GetMarkerSymbol().isValid());

  // Nothing of the chart options changed either.
  widget.Show();
  // The options are reachable only after Show has published them. The setters that threw ran
  // before it, so legend position and theme must still have their starting values.
  QvrexChartData* options = ChartDataOf(widget);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->GetYAxisScale(), QVariant(QStringLiteral("")));
  EXPECT_EQ(options->GetLegendPosition(), QVariant(QStringLiteral("topRight")));
  EXPECT_EQ(options->GetThemeName(), QVariant(QStringLiteral("dark")));
}

// Show comes first because the test needs the published options object. The setters after it, and
// even the second Show, work on that same object, so the pointer stays good throughout.
TEST(QvrexChartWidgetLogicTest, ChartOptionsStoreTheirValues)
{
  Widget widget;
  widget.Show();
  QvrexChartData* options = ChartDataOf(widget);
  ASSERT_NE(options, nullptr);
  // No series: Show leaves the range slider as it was.
  EXPECT_EQ(options->GetShowSubchart(), QVariant(true));

  QSignalSpy minX(options, &QvrexChartData::SignalMinValueXViewChanged);
  QSignalSpy maxX(options, &QvrexChartData::SignalMaxValueXViewChanged);
  widget.SetMinMaxValueXView(1, 2);
  widget.SetMinMaxValueYView(3, 4);
  // Both view setters have run by now. A count of one shows that the x range signals once per
  // bound and that the y range does not touch it.
  EXPECT_EQ(minX.count(), 1);
  EXPECT_EQ(maxX.count(), 1);
  widget.SetXAxisLabel("x");
  widget.SetYAxisLabel("y");
  widget.SetTitle("t");
  widget.SetYAxisScale(Widget::AxisScale::log);
  widget.SetLegendPosition(Widget::LegendPosition::bottomMiddle);
  widget.SetShowLegend(false);
  widget.SetStackedData(true);
  widget.SetShowErrorBars(false);
  widget.SetShowSubchart(false);
  widget.SetTheme(Widget::ColorTheme::light);
  // The values are read by property name because the web channel offers them to the page under
  // these names. A renamed property makes property() answer an invalid variant, which fails the
  // comparison.
  const std::vector<std::pair<const char*, QVariant>> stored = {
    {"m_MinValueXView", 1.0},  {"m_MaxValueXView", 2.0},        {"m_MinValueYView", 3.0},
    {"m_MaxValueYView", 4.0},  {"m_xAxisLabel", QStringLiteral("x")}, {"m_yAxisLabel", QStringLiteral("y")},
    {"m_chartTitle", QStringLiteral("t")}, {"m_YAxisScale", QStringLiteral("log")},
    {"m_LegendPosition", QStringLiteral("bottomMiddle")}, {"m_ShowLegend", false},
    {"m_StackedData", true},   {"m_ShowErrorBars", false},      {"m_ShowSubchart", false},
    {"m_themeName", QStringLiteral("light")}};
  for (const auto& [property, value] : stored)
    EXPECT_EQ(options->property(property), value) << property;

  // Data points: the double 6.5 on (also through a scatter series), the integer 0 off.
  widget.AddData1D({1}, "s", Widget::ChartType::line);
  // The record list is shared by the whole test program, so its length is noted first and only
  // later records are compared.
  const std::size_t first = Records().Count();
  widget.SetChartType("s", Widget::ChartType::scatter);
  EXPECT_EQ(options->GetDataPointSize().userType(), int(QMetaType::Double));
  EXPECT_EQ(options->GetDataPointSize().toDouble(), 6.5);
  EXPECT_EQ(RecordTexts(first, vrex::LogLevel::Info),
            std::vector<std::string>{"Enabling data points for all because of scatter plot"});
  widget.SetShowDataPoints(false);
  EXPECT_EQ(options->GetDataPointSize().userType(), int(QMetaType::Int));
  EXPECT_EQ(options->GetDataPointSize().toInt(), 0);

  // Show with series: the range slider follows the argument, percentages whether the first series is a pie.
  widget.AddData1D({1}, "p", Widget::ChartType::pie);
  // SetShowSubchart(false) above is overridden by the argument. The first series added is the
  // scatter "s", so the pie "p" behind it does not turn percentages on.
  widget.Show(true);
  EXPECT_EQ(options->GetShowSubchart(), QVariant(true));
  EXPECT_EQ(options->GetUsePercentageInPieChart(), QVariant(false));
}

TEST(QvrexChartWidgetLogicTest, ExampleDataAndPieLabels)
{
  struct SplitCase
  {
    std::string text;
    QVariantList pieces;
  };
  // The text is cut at each semicolon as std::getline would do it: empty pieces at the start and
  // in the middle are kept, one after the last semicolon is dropped, and an empty text gives no
  // pieces.
  const std::vector<SplitCase> splits = {
    {"a;b;c", {"a", "b", "c"}}, {"a;;b", {"a", "", "b"}}, {"a;", {"a"}}, {";a", {"", "a"}}, {"", {}}};
  Widget widget;
  for (const SplitCase& split : splits)
  {
    widget.AddChartExampleData({{0, 1}}, "pie", "pie", "ff0000", "dashed", split.text);
    QvrexChartxyData* series = widget.GetDataElementByLabel("pie");
    EXPECT_EQ(series->GetPieLabels(), split.pieces) << split.text;
    EXPECT_EQ(series->GetColor(), QVariant(QStringLiteral("ff0000"))); // no hex check here
    EXPECT_EQ(series->GetLineStyle(), QVariant(QStringLiteral("dashed")));
    // Frees the label for the next round. Otherwise the next series would be named "pie0" and the
    // lookup would find the old one.
    widget.RemoveData("pie");
  }

  widget.AddChartExampleData({{0, 1}, {1, 2}, {2, 3}}, "p", "pie", "red", "solid");
  widget.AddChartExampleData({{0, 1}}, "b", "bar", "red", "solid");
  std::size_t first = Records().Count();
  // Three slices and two labels: the labels are stored all the same and the difference is only
  // logged. For the bar series "b" the next call stores nothing and logs the reason.
  widget.SetPieLabels({"one", "two"}, "p");
  widget.SetPieLabels({"one"}, "b");
  EXPECT_EQ(widget.GetDataElementByLabel("p")->GetPieLabels(), (QVariantList{"one", "two"}));
  EXPECT_TRUE(widget.GetDataElementByLabel("b")->GetPieLabels().isEmpty());
  EXPECT_EQ(RecordTexts(first, vrex::LogLevel::Info),
            (std::vector<std::string>{"data has 3 entries whereas pie labels have 2 entries. Unnamed pie labels "
                                      "automatically get a numerical label.",
                                      "labelbhas chart type bar, but pie is required"}));

  // Updating keeps the series, replaces style and slices; no data points for scatter.
  widget.UpdateChartExampleData({{4, 5}}, "b", "scatter", "blue", "dashed", "x;y");
  QvrexChartxyData* updated = widget.GetDataElementByLabel("b");
  EXPECT_EQ(updated->GetXData(), (QVariantList{4.0}));
  EXPECT_EQ(updated->GetChartType(), QVariant(QStringLiteral("scatter")));
  EXPECT_EQ(updated->GetColor(), QVariant(QStringLiteral("blue")));
  // The update stores the pieces for a scatter series too; the pie check belongs to SetPieLabels.
  EXPECT_EQ(updated->GetPieLabels(), (QVariantList{"x", "y"}));

  // Noted again after the update, so the one expected record comes from adding "s".
  first = Records().Count();
  widget.AddChartExampleData({{0, 1}}, "s", "scatter", "red", "solid");
  EXPECT_EQ(RecordTexts(first, vrex::LogLevel::Info),
            std::vector<std::string>{"Enabling data points for all because of scatter plot"});
}

// Drives the helper by data set number: 1 and 5 add a series, while 0 and 6 only log a warning.
TEST(QvrexChartWidgetLogicTest, ExampleHelperAddsItsDataSets)
{
  vrex::ChartExampleTestHelper helper;
  helper.Add(1);
  helper.Add(1);
  const std::size_t first = Records().Count();
  helper.Add(0);
  helper.Add(6);
  EXPECT_EQ(RecordTexts(first, vrex::LogLevel::Warn).size(), 2u);
  QvrexChartWidget& widget = helper.GetChartWidget();
  for (const char* label : {"DataOne", "DataOne0"})
  {
    QvrexChartxyData* series = widget.GetDataElementByLabel(label);
    ASSERT_NE(series, nullptr) << label;
    EXPECT_EQ(series->GetChartType(), QVariant(QStringLiteral("bar")));
    EXPECT_EQ(series->GetColor(), QVariant(QStringLiteral("red")));
    EXPECT_EQ(series->GetYData().size(), 10);
  }
  // Adding set 1 twice made "DataOne" and "DataOne0"; a third label would mean that 0 or 6 had
  // added something.
  EXPECT_EQ(widget.GetDataElementByLabel("DataOne1"), nullptr);
  helper.Add(5);
  // The number 2 confirms that exactly two series came before this one.
  EXPECT_EQ(widget.GetDataElementByLabel("DataFive")->GetLabelCount(), QVariant(2u));

  // ClearMemory loads the empty page, which has no chart element, so the wait must end with the
  // load and not look for a drawing.
  ASSERT_TRUE(vrex::testing::WaitForPage(widget, [&helper] { helper.ClearMemory(); }, false));
  EXPECT_EQ(widget.GetDataElementByLabel("DataOne"), nullptr);
  EXPECT_EQ(widget.GetDataElementByLabel("DataFive"), nullptr);
  EXPECT_EQ(vrex::testing::ViewOf(widget)->url(), QUrl(QStringLiteral("qrc:///Chart/empty.html")));
  // typeof answers "undefined" for an undeclared name where a plain mention would throw, so the
  // script gives a result without plotly in the page.
  EXPECT_EQ(vrex::testing::RunScript(widget, QStringLiteral("typeof Plotly")).toString(), QStringLiteral("undefined"));
}

// Destroys widgets at different stages of a page load, then checks that pages die with their
// widget and that a new widget can still draw.
TEST(QvrexChartWidgetLogicTest, WidgetsGoWithPagesLoadedAndLoading)
{
  // While loading: the empty page right after construction, the chart page right after Show.
  for (int round = 0; round < 3; ++round)
  {
    auto loading = std::make_unique<Widget>();
    loading->AddData1D({1, 2, 3}, "a");
    if (round > 0)
      loading->Show();
    // Round 1 destroys the widget straight after Show; round 2 first lets pending events run, so
    // the load has a chance to get further.
    if (round == 2)
      QApplication::processEvents();
    loading.reset();
  }
  // Loaded, with a drawn chart, and as a child of a parent that goes first.
  auto loaded = vrex::testing::MakeShownChartWidget();
  loaded->AddData1D({1, 2, 3}, "a");
  ASSERT_TRUE(vrex::testing::ShowAndWait(*loaded));
  // The QPointer turns null when the page is destroyed. It has to be taken before the reset, as
  // the view is gone afterwards.
  QPointer<QWebEnginePage> page = vrex::testing::ViewOf(*loaded)->page();
  loaded.reset();
  EXPECT_TRUE(page.isNull()); // the page went with the widget

  auto parent = std::make_unique<QWidget>();
  // The parent owns this widget, so it is not deleted here; parent.reset() below destroys it
  // together with its view and page.
  auto* child = new Widget(parent.get());
  child->AddData1D({1}, "a");
  child->Show();
  QPointer<QWebEnginePage> childPage = vrex::testing::ViewOf(*child)->page();
  parent.reset();
  EXPECT_TRUE(childPage.isNull());
  // The web engine still works for the next widget.
  auto next = vrex::testing::MakeShownChartWidget();
  next->AddData1D({1}, "a");
  EXPECT_TRUE(vrex::testing::ShowAndWait(*next));
}
