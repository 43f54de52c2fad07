// The plot widget holds what it is given: curve samples, axis and plot
// titles, pens, symbols and legend attributes, read back from Qwt.
#include "QvrexPlotWidget.h"

#include <vrexException.h>

#include <qwt_legend.h>
#include <qwt_legend_data.h>
#include <qwt_symbol.h>

#include <QPointer>

#include <gtest/gtest.h>

namespace
{
// Copies the curve's points into the pair form that SetCurveData takes, so a test can compare
// input and result with one EXPECT_EQ.
std::vector<std::pair<double, double>> Samples(const QwtPlotCurve* curve)
{
  std::vector<std::pair<double, double>> samples;
  for (size_t i = 0; i < curve->dataSize(); ++i)
    samples.emplace_back(curve->sample(static_cast<int>(i)).x(), curve->sample(static_cast<int>(i)).y());
  return samples;
}

TEST(QvrexPlotWidget, HoldsCurvesTitlesAndLegend)
{
  QvrexPlotWidget widget;
  widget.SetPlotTitle("Signal");
  widget.SetAxisTitle(QwtPlot::xBottom, "time [s]");
  widget.SetAxisTitle(QwtPlot::yLeft, "value");
  const unsigned int sample = widget.InsertCurve("Sample", Qt::red);
  const unsigned int model = widget.InsertCurve("Signal");
  EXPECT_NE(sample, model);
  const std::vector<std::pair<double, double>> data = { { 0, 1.5 }, { 1, 2.5 }, { 2.5, -1 } };
  widget.SetCurveData(sample, data);
  // The two vectors of double choose the overload with separate x and y values, which pairs them
  // by position: (0, 3), (1, 4), (2, 5).
  widget.SetCurveData(model, std::vector<double>{ 0, 1, 2 }, std::vector<double>{ 3, 4, 5 });
  widget.SetCurvePen(model, QPen(Qt::blue, 2));
  widget.SetCurveStyle(sample, QwtPlotCurve::Dots);
  widget.SetCurveSymbol(sample, new QwtSymbol(QwtSymbol::Diamond));
  widget.SetLegend(new QwtLegend, QwtPlot::BottomLegend);
  widget.SetLegendAttribute(sample, QwtPlotCurve::LegendShowSymbol);
  widget.Replot();

  QwtPlot* plot = widget.GetPlot();
  EXPECT_EQ("Signal", plot->title().text());
  EXPECT_EQ("time [s]", plot->axisTitle(QwtPlot::xBottom).text());
  EXPECT_EQ("value", plot->axisTitle(QwtPlot::yLeft).text());
  EXPECT_NE(nullptr, plot->legend());
  // Qwt sorts items by z value and keeps the order of attaching among equal ones, so the curve
  // inserted first comes first.
  const QwtPlotItemList curves = plot->itemList(QwtPlotItem::Rtti_PlotCurve);
  ASSERT_EQ(2, curves.size());
  const auto* first = static_cast<const QwtPlotCurve*>(curves[0]);
  const auto* second = static_cast<const QwtPlotCurve*>(curves[1]);
  EXPECT_EQ("Sample", first->title().text());
  EXPECT_EQ(data, Samples(first));
  EXPECT_EQ(QColor(Qt::red), first->pen().color());
  EXPECT_EQ(QwtPlotCurve::Dots, first->style());
  ASSERT_NE(nullptr, first->symbol());
  EXPECT_EQ(QwtSymbol::Diamond, first->symbol()->style());
  EXPECT_TRUE(first->testLegendAttribute(QwtPlotCurve::LegendShowSymbol));
  // The attribute was set on the first curve alone; this shows that it did not reach the other.
  EXPECT_FALSE(second->testLegendAttribute(QwtPlotCurve::LegendShowSymbol));
  // The outer parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ((std::vector<std::pair<double, double>>{ { 0, 3 }, { 1, 4 }, { 2, 5 } }), Samples(second));
  EXPECT_EQ(QColor(Qt::blue), second->pen().color());
  EXPECT_EQ(2, second->pen().width());

  widget.Clear();
  EXPECT_TRUE(plot->itemList(QwtPlotItem::Rtti_PlotCurve).isEmpty());
  // The ids 0 and 1 were given before Clear; the new curve gets 2, so the old id is not reused.
  EXPECT_NE(sample, widget.InsertCurve("after clear"));
}

TEST(QvrexPlotWidget, UnknownCurveIdsAreRefusedWithoutChange)
{
  QvrexPlotWidget widget;
  const unsigned int id = widget.InsertCurve("only");
  widget.SetCurveData(id, { { 1, 1 } });
  // The first id is 0, so this is 1, the id the next InsertCurve would give.
  const unsigned int unknown = id + 1;
  EXPECT_THROW(widget.SetCurveData(unknown, { { 2, 2 } }), vrex::Exception);
  EXPECT_THROW(widget.SetCurveData(unknown, std::vector<double>{ 1 }, std::vector<double>{ 1 }), vrex::Exception);
  EXPECT_THROW(widget.SetCurvePen(unknown, QPen(Qt::green)), vrex::Exception);
  // The widget deletes the symbol on refusal too, so the test must not.
  EXPECT_THROW(widget.SetCurveSymbol(unknown, new QwtSymbol(QwtSymbol::Ellipse)), vrex::Exception);
  EXPECT_THROW(widget.SetLegendAttribute(unknown, QwtPlotCurve::LegendShowLine), vrex::Exception);
  // The id is known here; the 2 x values against 1 y value are what is refused.
  EXPECT_THROW(widget.SetCurveData(id, std::vector<double>{ 1, 2 }, std::vector<double>{ 1 }), vrex::Exception);
  const auto* curve = static_cast<const QwtPlotCurve*>(widget.GetPlot()->itemList(QwtPlotItem::Rtti_PlotCurve)[0]);
  ASSERT_EQ(1u, curve->dataSize());
  EXPECT_EQ(QPointF(1, 1), curve->sample(0));
  EXPECT_EQ(QColor(Qt::black), curve->pen().color());
  EXPECT_EQ(nullptr, curve->symbol());
}
// Destroyed, the widget takes its legend off the plot before its curves
// go: no legend is told about a curve while the curves are detached (the
// legend's look-up of an item fails when the plot is destroyed at the
// program's exit).
TEST(QvrexPlotWidget, NoLegendIsUpdatedWhileItsCurvesAreDetached)
{
  auto* widget = new QvrexPlotWidget;
  for (const char* title : { "Sample", "Signal", "Interpolated signal" })
    widget->SetCurveData(widget->InsertCurve(title), { { 0, 1 }, { 1, 2 } });
  widget->SetLegend(new QwtLegend, QwtPlot::BottomLegend);
  widget->Replot();
  // A QPointer turns null when its object is destroyed, which lets the slot below tell whether the
  // legend still exists without touching it.
  QPointer<QwtLegend> legend = qobject_cast<QwtLegend*>(widget->GetPlot()->legend());
  ASSERT_FALSE(legend.isNull());

  int detached = 0;
  int detachedWithTheLegend = 0;
  // Context of the connection. Declared after the counters, it is destroyed before them, which
  // ends the connection while the captured variables still live.
  QObject watcher;
  QObject::connect(widget->GetPlot(), &QwtPlot::legendDataChanged, &watcher,
                   [&](const QVariant&, const QList<QwtLegendData>& data) {
                     // Qwt sends an empty list when an item leaves the plot; a list with entries
                     // is an ordinary update and is not counted.
                     if (!data.isEmpty())
                       return;
                     ++detached;
                     detachedWithTheLegend += !legend.isNull();
                   });
  delete widget;
  // One notice for each of the 3 curves. Without this check the zero below would also hold if no
  // notice came at all.
  EXPECT_EQ(detached, 3);
  EXPECT_EQ(detachedWithTheLegend, 0);
  EXPECT_TRUE(legend.isNull());
}
} // namespace
