// The chart page in Qt WebEngine: what plotly itself holds after the widget
// published its state (data, layout and _fullLayout / _fullData of the
// "chart" element), live updates, and the page's console in the log.
#include "QvrexChartWidget.h"
#include "vrexChartPageTestSupport.h"
#include "vrexViewTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QWebEngineView>

#include <memory>

using vrex::testing::PageReaches;
using vrex::testing::Plot;
using vrex::testing::RecordTexts;
using vrex::testing::Records;
using vrex::testing::RunScript;
using vrex::testing::ShowAndWait;
using Widget = QvrexChartWidget;

namespace
{
  /** A value of the chart element, for example "data[0].x" or "_fullLayout.margin.t". */
  QJsonArray Numbers(std::initializer_list<QJsonValue> values)
  {
    // A default QJsonValue in the list is JSON null. Numbers are compared by value, so 3 here
    // equals a 3 that comes back from the page as a double.
    return QJsonArray(values);
  }

  // Reads the colour once, for failure messages. The browser gives computed colours as "rgb(r, g,
  // b)", however the style sheet wrote them.
  QString BodyBackground(const Widget& widget)
  {
    return RunScript(widget, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString();
  }

  // Waits for the colour, since a style sheet may take effect after the page is first there.
  bool BodyBackgroundBecomes(const Widget& widget, const QString& color)
  {
    // The text is compared letter by letter inside single quotes, so the colour has to be written
    // as the browser does, with a blank after each comma.
    return PageReaches(widget, QStringLiteral("getComputedStyle(document.body).backgroundColor === '%1'").arg(color));
  }
}

TEST(QvrexChartPageTest, DefaultsWithOneLineSeries)
{
  auto widget = vrex::testing::MakeShownChartWidget();
  // A new widget's empty page has the dark style.
  EXPECT_TRUE(BodyBackgroundBecomes(*widget, QStringLiteral("rgb(45, 45, 48)"))) << BodyBackground(*widget).toStdString();

  // Only y values are given; x is the index, so 3 and 5 stand at x 0 and 1.
  widget->AddData1D({3, 5}, "a", Widget::ChartType::line);
  // Counted before Show, so that the log check at the end looks only at records from this drawing.
  const std::size_t first = Records().Count();
  // The false goes with the hidden range slider checked below; the next test passes true and
  // expects the slider.
  ASSERT_TRUE(ShowAndWait(*widget, false));

  EXPECT_EQ(Plot(*widget, "data.length").toInt(), 1);
  // The drawn arrays end with an extra null, so two values come back as three entries.
  EXPECT_EQ(Plot(*widget, "data[0].x").toArray(), Numbers({0, 1, QJsonValue()}));
  EXPECT_EQ(Plot(*widget, "data[0].y").toArray(), Numbers({3, 5, QJsonValue()}));
  EXPECT_EQ(Plot(*widget, "data[0].name").toString(), QStringLiteral("a"));
  EXPECT_EQ(Plot(*widget, "data[0].mode").toString(), QStringLiteral("lines"));
  // "data" is what the page handed to plotly, "_fullData" is what plotly made of it with its
  // defaults filled in. The pair of checks shows that the mode was accepted and not replaced.
  EXPECT_EQ(Plot(*widget, "_fullData[0].mode").toString(), QStringLiteral("lines"));
  // plotly has no line type of its own: a line is a scatter trace with mode "lines".
  EXPECT_EQ(Plot(*widget, "_fullData[0].type").toString(), QStringLiteral("scatter"));
  // The same dark colour as the page body: 0x2d is 45 and 0x30 is 48.
  EXPECT_EQ(Plot(*widget, "layout.paper_bgcolor").toString(), QStringLiteral("#2d2d30"));
  EXPECT_EQ(Plot(*widget, "layout.plot_bgcolor").toString(), QStringLiteral("#2d2d30"));
  EXPECT_EQ(Plot(*widget, "_fullLayout.xaxis.color").toString(), QStringLiteral("white"));
  EXPECT_EQ(Plot(*widget, "_fullLayout.legend.x").toDouble(), 1);
  EXPECT_EQ(Plot(*widget, "_fullLayout.legend.y").toDouble(), 1);
  // The whole object is compared, so a further margin key would fail too. The top margin of 10 is
  // the one for a chart without a title.
  EXPECT_EQ(Plot(*widget, "_fullLayout.margin").toObject(),
            (QJsonObject{{"l", 50}, {"r", 10}, {"b", 40}, {"t", 10}, {"pad", 4}, {"autoexpand", true}}));
  // plotly may leave the slider object out altogether. The "&&" then ends early instead of raising
  // a script error, and toBool turns the missing value into false.
  EXPECT_FALSE(Plot(*widget, "_fullLayout.xaxis.rangeslider && _fullLayout.xaxis.rangeslider.visible").toBool());
  EXPECT_EQ(Plot(*widget, "_fullLayout.yaxis.type").toString(), QStringLiteral("linear"));
  EXPECT_TRUE(Plot(*widget, "_fullLayout.showlegend").toBool());
  EXPECT_TRUE(BodyBackgroundBecomes(*widget, QStringLiteral("rgb(45, 45, 48)")));

  // The page's console reaches the log at Info, under the library's module name.
  const QRegularExpression drawn(QStringLiteral("^JS > \\d+: generate chart$"));
  // The number in the log line is matched as digits only, so that it may change with the page. The
  // anchors demand that the rest of the record is exactly this text.
  bool logged = false;
  for (const std::string& text : RecordTexts(first, vrex::LogLevel::Info))
    logged = logged || drawn.match(QString::fromStdString(text)).hasMatch();
  EXPECT_TRUE(logged);
}

TEST(QvrexChartPageTest, ChartOptionsAtDrawingAndLive)
{
  // One widget serves the whole test and its steps build on each other, so a step moved or removed
  // changes what later checks see.
  auto widget = vrex::testing::MakeShownChartWidget();
  widget->AddData1D({1, 10, 100}, "unset", Widget::ChartType::line);
  // "solid" is the label of this series here; its line style is set separately in the next call.
  widget->AddData1D({2, 20, 200}, "solid", Widget::ChartType::line);
  widget->SetLineStyle("solid", Widget::LineStyle::solid);
  widget->SetYErrorBars("unset", {1, 2, 3});
  // The third list holds the minus values; without it, as for "unset", the bars reach equally far
  // both ways.
  widget->SetYErrorBars("solid", {1, 2, 3}, {0.5, 0.5, 0.5});
  widget->SetYAxisScale(Widget::AxisScale::log);
  widget->SetMinMaxValueXView(0.5, 1.5);
  // On plotly's log axis a range is given in powers of ten, so 0 to 3 shows 1 to 1000 and covers
  // all values above.
  widget->SetMinMaxValueYView(0, 3);
  widget->SetXAxisLabel("the x axis");
  widget->SetLegendPosition(Widget::LegendPosition::bottomMiddle);
  ASSERT_TRUE(ShowAndWait(*widget, true));

  // No title: top margin 10; a live title changes the text at once, the margin at the next drawing.
  EXPECT_EQ(Plot(*widget, "_fullLayout.margin.t").toInt(), 10);
  // Live setters reach the page some time after the call returns, so their effect is polled for.
  // Only then does the unchanged margin below mean anything.
  widget->SetTitle("Later title");
  ASSERT_TRUE(PageReaches(*widget, "document.getElementById('chart')._fullLayout.title.text === 'Later title'"));
  EXPECT_EQ(Plot(*widget, "_fullLayout.margin.t").toInt(), 10);
  // The margin is read straight after Reload without polling, so the redraw has to come before
  // that read in the page.
  widget->Reload();
  EXPECT_EQ(Plot(*widget, "_fullLayout.margin.t").toInt(), 50);

  // An unset line style is drawn dotted, "solid" solid; a live change to solid makes it solid.
  EXPECT_EQ(Plot(*widget, "data[0].line.dash").toString(), QStringLiteral("dot"));
  // Traces follow the order in which the series were added: index 0 is "unset", 1 is "solid".
  EXPECT_EQ(Plot(*widget, "_fullData[1].line.dash").toString(), QStringLiteral("solid"));
  widget->SetLineStyle("unset", Widget::LineStyle::solid);
  ASSERT_TRUE(PageReaches(*widget, "document.getElementById('chart')._fullData[0].line.dash === 'solid'"));

  // Error bars: symmetric without minus values, asymmetric with them, shown while never switched.
  EXPECT_TRUE(Plot(*widget, "_fullData[0].error_y.symmetric").toBool());
  EXPECT_FALSE(Plot(*widget, "_fullData[1].error_y.symmetric").toBool());
  EXPECT_EQ(Plot(*widget, "_fullData[1].error_y.arrayminus").toArray(), Numbers({0.5, 0.5, 0.5}));
  EXPECT_TRUE(Plot(*widget, "_fullData[0].error_y.visible").toBool());
  // The page passes no value for "visible"; plotly itself switches the bars on because error
  // values are there.
  EXPECT_TRUE(Plot(*widget, "data[0].error_y.visible").isNull());

  // Log axis, view ranges, range slider, legend and axis title as published.
  EXPECT_EQ(Plot(*widget, "_fullLayout.yaxis.type").toString(), QStringLiteral("log"));
  EXPECT_EQ(Plot(*widget, "_fullLayout.xaxis.range").toArray(), Numbers({0.5, 1.5}));
  // Comes back as the exponents that were set, not as 1 and 1000.
  EXPECT_EQ(Plot(*widget, "_fullLayout.yaxis.range").toArray(), Numbers({0, 3}));
  EXPECT_TRUE(Plot(*widget, "_fullLayout.xaxis.rangeslider.visible").toBool());
  EXPECT_EQ(Plot(*widget, "_fullLayout.legend.x").toDouble(), 0.5);
  // Legend positions are fractions of the plot area counted from its lower edge, so a negative y
  // lies below the plot.
  EXPECT_EQ(Plot(*widget, "_fullLayout.legend.y").toDouble(), -0.75);
  EXPECT_EQ(Plot(*widget, "_fullLayout.xaxis.title.text").toString(), QStringLiteral("the x axis"));

  // Live axis changes keep the rest of the axis.
  widget->SetXAxisLabel("renamed");
  ASSERT_TRUE(PageReaches(*widget, "document.getElementById('chart')._fullLayout.xaxis.title.text === 'renamed'"));
  // Read after the new title has arrived, so a title update that replaced the whole axis object
  // would show up here as a lost slider.
  EXPECT_TRUE(Plot(*widget, "_fullLayout.xaxis.rangeslider.visible").toBool());
  widget->SetShowSubchart(false);
  ASSERT_TRUE(PageReaches(*widget, "!document.getElementById('chart')._fullLayout.xaxis.rangeslider.visible"));
  widget->SetYAxisScale(Widget::AxisScale::linear);
  ASSERT_TRUE(PageReaches(*widget, "document.getElementById('chart')._fullLayout.yaxis.type === 'linear'"));

  // Error bar visibility and stacking follow at the next drawing.
  widget->SetShowErrorBars(false);
  widget->SetStackedData(true);
  // Waits for the page's own copy of both options. Without this, the Reload further down could
  // draw from the old values.
  ASSERT_TRUE(PageReaches(*widget, "chartData.m_StackedData === true && chartData.m_ShowErrorBars === false"));
  // Stacking goes off again first, so that the next drawing shows the error bar switch without it.
  widget->SetStackedData(false);
  ASSERT_TRUE(PageReaches(*widget, "chartData.m_StackedData === false"));
  widget->Reload();
  EXPECT_FALSE(Plot(*widget, "_fullData[0].error_y.visible").toBool());
  widget->SetStackedData(true);
  ASSERT_TRUE(PageReaches(*widget, "chartData.m_StackedData === true"));
  widget->Reload();
  // The same group name on both traces is what makes plotly stack them on each other. The bar mode
  // below is set as well, though this chart has no bars.
  EXPECT_EQ(Plot(*widget, "data[0].stackgroup").toString(), QStringLiteral("one"));
  EXPECT_EQ(Plot(*widget, "data[1].stackgroup").toString(), QStringLiteral("one"));
  EXPECT_EQ(Plot(*widget, "layout.barmode").toString(), QStringLiteral("stack"));
}

TEST(QvrexChartPageTest, PieLabelsAndDataPoints)
{
  auto widget = vrex::testing::MakeShownChartWidget();
  widget->AddData1D({1, 2, 3}, "p", Widget::ChartType::pie);
  widget->SetPieLabels({"one", "two", "three"}, "p");
  // Gets no labels, to show that those of "p" stay with their own series.
  widget->AddData1D({1, 2}, "q", Widget::ChartType::pie);
  ASSERT_TRUE(ShowAndWait(*widget));
  EXPECT_EQ(Plot(*widget, "_fullData[0].type").toString(), QStringLiteral("pie"));
  EXPECT_EQ(Plot(*widget, "data[0].labels").toArray(), (QJsonArray{"one", "two", "three"}));
  // A pie holds its numbers in "values" instead of "y". They carry the extra null too, while the
  // labels don't: four values, three labels.
  EXPECT_EQ(Plot(*widget, "data[0].values").toArray(), Numbers({1, 2, 3, QJsonValue()}));
  // A key that the trace lacks may arrive as undefined or as null, and both count as no labels.
  EXPECT_TRUE(Plot(*widget, "data[1].labels").isUndefined() || Plot(*widget, "data[1].labels").isNull());

  Widget::DataType points = {{0, 1}, {1, 2}};
  // A widget of its own, so that the line is trace 0 and shares no options with the pies.
  auto lines = vrex::testing::MakeShownChartWidget();
  lines->AddData2D(points, "l", Widget::ChartType::line);
  lines->SetShowDataPoints(true);
  ASSERT_TRUE(ShowAndWait(*lines));
  // Showing data points adds markers to the line and does not replace it.
  EXPECT_EQ(Plot(*lines, "data[0].mode").toString(), QStringLiteral("lines+markers"));
  EXPECT_EQ(Plot(*lines, "data[0].marker.size").toDouble(), 6.5);
}

TEST(QvrexChartPageTest, LiveDataReloadAndShow)
{
  auto widget = vrex::testing::MakeShownChartWidget();
  widget->AddData2D({{0, 1}, {1, 2}}, "a", Widget::ChartType::bar);
  ASSERT_TRUE(ShowAndWait(*widget));
  // Replaces the whole series, here two points by three.
  widget->UpdateData2D({{0, 7}, {1, 8}, {2, 9}}, "a");
  // Length and last value are tested in one expression, so a half-done update doesn't pass. The
  // length is exactly 3: a live update brings no extra null, unlike a drawing.
  ASSERT_TRUE(PageReaches(*widget, "document.getElementById('chart').data[0].y.length === 3 && "
                                   "document.getElementById('chart').data[0].y[2] === 9"));
  EXPECT_EQ(Plot(*widget, "data[0].name").toString(), QStringLiteral("a"));
  // Reload draws the series as read at load; Show reads them again.
  widget->Reload();
  // The old two values are back, although the widget already holds 7, 8 and 9.
  EXPECT_EQ(Plot(*widget, "data[0].y").toArray(), Numbers({1, 2, QJsonValue()}));
  ASSERT_TRUE(ShowAndWait(*widget));
  EXPECT_EQ(Plot(*widget, "data[0].y").toArray(), Numbers({7, 8, 9, QJsonValue()}));
}

TEST(QvrexChartPageTest, ThemeClearAndNoData)
{
  auto widget = vrex::testing::MakeShownChartWidget();
  widget->AddData1D({1, 2}, "a", Widget::ChartType::line);
  widget->SetTitle("Kept title");
  widget->SetXAxisLabel("kept x");
  widget->SetTheme(Widget::ColorTheme::light);
  ASSERT_TRUE(ShowAndWait(*widget));
  // 240 is 0xf0, so the body and the chart's paper below have the same light grey.
  EXPECT_TRUE(BodyBackgroundBecomes(*widget, QStringLiteral("rgb(240, 240, 240)"))) << BodyBackground(*widget).toStdString();
  EXPECT_EQ(Plot(*widget, "layout.paper_bgcolor").toString(), QStringLiteral("#f0f0f0"));
  EXPECT_EQ(Plot(*widget, "_fullLayout.title.font.color").toString(), QStringLiteral("black"));

  // Clear, then Show: no series, the options stay.
  ASSERT_TRUE(vrex::testing::WaitForPage(*widget, [&widget] { widget->Clear(); }, false));
  // The series is gone from the widget itself, not just from the page; the lookup gives null for a
  // label it doesn't know.
  EXPECT_EQ(widget->GetDataElementByLabel("a"), nullptr);
  // Counted after Clear, so that just the warnings of the Show below are compared.
  const std::size_t first = Records().Count();
  ASSERT_TRUE(ShowAndWait(*widget));
  EXPECT_EQ(Plot(*widget, "data.length").toInt(), 0);
  EXPECT_EQ(Plot(*widget, "_fullLayout.title.text").toString(), QStringLiteral("Kept title"));
  EXPECT_EQ(Plot(*widget, "_fullLayout.xaxis.title.text").toString(), QStringLiteral("kept x"));
  // The kept title also keeps its room: 50, where a chart without one has 10.
  EXPECT_EQ(Plot(*widget, "_fullLayout.margin.t").toInt(), 50);
  // Comparing the whole list demands exactly one warning with this text.
  EXPECT_EQ(RecordTexts(first, vrex::LogLevel::Warn), std::vector<std::string>{"no data available for display in chart"});
}

TEST(QvrexChartPageTest, SeriesKeepTheirTracesBeyondTenAndAfterRemoval)
{
  auto widget = vrex::testing::MakeShownChartWidget();
  // Twelve series bring the index to two digits. Each holds its own index as its single value, so
  // a trace in the wrong place is noticed by its number.
  for (int i = 0; i < 12; ++i)
    widget->AddData1D({double(i)}, "s" + std::to_string(i), Widget::ChartType::line);
  ASSERT_TRUE(ShowAndWait(*widget));
  ASSERT_EQ(Plot(*widget, "data.length").toInt(), 12);
  for (int i = 0; i < 12; ++i)
  {
    EXPECT_EQ(Plot(*widget, QStringLiteral("data[%1].name").arg(i)).toString(), QStringLiteral("s%1").arg(i));
    EXPECT_EQ(Plot(*widget, QStringLiteral("data[%1].y").arg(i)).toArray(), Numbers({i, QJsonValue()}));
  }
  // "xyData10" sorts before "xyData2" as a text; its live updates still reach the eleventh trace.
  widget->SetColor("s10", "123456");
  // The colour was set without a hash and arrives with one.
  ASSERT_TRUE(PageReaches(*widget, "document.getElementById('chart')._fullData[10].line.color === '#123456'"));
  widget->UpdateData2D({{0, 42}}, "s10");
  ASSERT_TRUE(PageReaches(*widget, "document.getElementById('chart').data[10].y[0] === 42"));
  EXPECT_EQ(Plot(*widget, "data[10].name").toString(), QStringLiteral("s10"));
  // Sorted as text the series would run 0, 1, 10, 11, 2 and so on, putting s10 in place 2. These
  // traces are the ones an update would hit by text order, by the shared first digit or by being
  // one off.
  for (int i : {1, 2, 9, 11})
  {
    // No colour was set for these series, so a colour here would be the one meant for s10.
    EXPECT_TRUE(Plot(*widget, QStringLiteral("data[%1].line.color").arg(i)).isNull()) << i;
    EXPECT_EQ(Plot(*widget, QStringLiteral("data[%1].y[0]").arg(i)).toInt(), i);
  }

  // Three series shown, the second removed, one added: three traces, none lost.
  auto shrunk = vrex::testing::MakeShownChartWidget();
  shrunk->AddData1D({10}, "one", Widget::ChartType::bar);
  shrunk->AddData1D({20}, "two", Widget::ChartType::bar);
  shrunk->AddData1D({30}, "three", Widget::ChartType::bar);
  ASSERT_TRUE(ShowAndWait(*shrunk));
  // Taking out the middle series leaves a gap in front of "three"; the next Show has to close it
  // without dropping or overwriting a trace.
  shrunk->RemoveData("two");
  shrunk->AddData1D({40}, "four", Widget::ChartType::bar);
  ASSERT_TRUE(ShowAndWait(*shrunk));
  ASSERT_EQ(Plot(*shrunk, "data.length").toInt(), 3);
  // The expected order: the remaining series keep theirs and the new one goes to the end.
  const std::vector<std::pair<QString, int>> traces = {{"one", 10}, {"three", 30}, {"four", 40}};
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(Plot(*shrunk, QStringLiteral("data[%1].name").arg(i)).toString(), traces[i].first);
    EXPECT_EQ(Plot(*shrunk, QStringLiteral("data[%1].y[0]").arg(i)).toInt(), traces[i].second);
  }
  shrunk->UpdateLabel("four", "renamed");
  // "four" was the fourth series added but is now the third trace, so the live update has to find
  // it at index 2.
  ASSERT_TRUE(PageReaches(*shrunk, "document.getElementById('chart').data[2].name === 'renamed'"));
  EXPECT_EQ(Plot(*shrunk, "data[1].name").toString(), QStringLiteral("three"));
}

// The web view says it is drawing (dynamic property "vrexBusy", read by the
// workbench's screenshot) from Show until the page has drawn the series,
// also when Show cuts the load of the widget's first, empty page short;
// Clear ends it at once.
TEST(QvrexChartPageTest, TheViewIsBusyFromShowUntilThePageHasDrawn)
{
  // A view on which the property was not set gives an invalid QVariant, which reads as false.
  const auto busy = [](const Widget& widget) { return vrex::testing::ViewOf(widget)->property("vrexBusy").toBool(); };
  // Asks for the series in plotly's data and for one trace element in the document, so data that
  // was handed over but not yet drawn doesn't count.
  const auto drawn = [](const Widget& widget)
  {
    // A page without the chart element gives false here instead of a script error.
    return RunScript(widget, QStringLiteral("(function () { var chart = document.getElementById('chart');"
                                            " return !!chart && Array.isArray(chart.data) && chart.data.length === 1 &&"
                                            " chart.querySelectorAll('.trace').length === 1; })()"))
      .toBool();
  };
  // The second round calls Show while the widget's first page may still be loading, so the end of
  // that load must not be taken for the end of the drawing.
  for (const bool emptyPageLoaded : {true, false})
  {
    SCOPED_TRACE(emptyPageLoaded ? "after the empty page" : "while the empty page loads");
    std::unique_ptr<Widget> widget;
    if (emptyPageLoaded)
    {
      widget = vrex::testing::MakeShownChartWidget();
      EXPECT_FALSE(busy(*widget));
    }
    else
    {
      // Built by hand because the helper would wait for the empty page first.
      widget = std::make_unique<Widget>();
      widget->resize(800, 500);
      // Qt's own show, which puts the window on the screen; the chart is published by Show further
      // down.
      widget->show();
    }
    widget->AddData2D({{0, 1}, {1, 2}}, "a", Widget::ChartType::bar);
    widget->Show(false);
    // Tested before the event loop runs again, so Show itself has to set the flag.
    EXPECT_TRUE(busy(*widget));
    ASSERT_TRUE(vrex::testing::SpinUntil([&] { return !busy(*widget); }, 60000));
    // Read as soon as the flag falls: a flag cleared too early fails here.
    EXPECT_TRUE(drawn(*widget));
  }

  auto widget = vrex::testing::MakeShownChartWidget();
  widget->AddData2D({{0, 1}}, "a", Widget::ChartType::bar);
  widget->Show(false);
  // Without this the check after Clear would pass on a view that was not busy at all.
  ASSERT_TRUE(busy(*widget));
  widget->Clear();
  // No events are processed after Clear, so the call itself has to reset the flag and can't leave
  // it to the page.
  EXPECT_FALSE(busy(*widget));
}
