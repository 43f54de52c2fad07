// The histogram and intensity-profile panels with their real chart pages
// (xvfb): what plotly draws, checked against numpy and analytic values, the
// controls' signals, the clipboard texts and a screenshot.

#include "QvrexHistogramVisualizationWidget.h"
#include "QvrexIntensityProfileVisualizationWidget.h"
#include "vrexChartPageTestSupport.h"
#include "vrexStatisticsTestImages.h"
#include "vrexStatisticsUITestData.h"

#include <vrexPythonTestSupport.h>
#include <vrexViewTestSupport.h>

#include <vrexImageStatisticsCalculator.h>
#include <vrexPlanarPolygon.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <array>
#include <sstream>

using namespace vrex::testing;
using vrex::statsuitest::ScopedDefaultLocale;
using HistogramType = QvrexHistogramVisualizationWidget::HistogramType;

namespace
{
  // A histogram of equal bins over [lower, upper) with the frequencies.
  HistogramType::Pointer MakeHistogram(double lower, double upper, const std::vector<double>& frequencies)
  {
    auto histogram = HistogramType::New();
    // The number of dimensions is a run-time value here, so it is set to one before Initialize
    // sizes the bins; the size and both bounds are one-element vectors to match.
    histogram->SetMeasurementVectorSize(1);
    HistogramType::SizeType size(1);
    size[0] = frequencies.size();
    HistogramType::MeasurementVectorType lowerBound(1), upperBound(1);
    lowerBound[0] = lower;
    upperBound[0] = upper;
    histogram->Initialize(size, lowerBound, upperBound);
    // With a single dimension the identifier equals the bin index: { 5, 6, 7 } over [0, 3) gives
    // the centres 0.5, 1.5 and 2.5 in that order.
    for (std::size_t i = 0; i < frequencies.size(); ++i)
      histogram->SetFrequency(i, frequencies[i]);
    return histogram;
  }

  // The head of mricron-data with its whole-image statistics (100 bins).
  struct Head
  {
    vrex::Image::Pointer image;
    HistogramType::ConstPointer histogram;
    // The same image with half the bins, used to replace the data of a series under an unchanged
    // label.
    HistogramType::ConstPointer histogram50;
  };

  // Loads the image and computes both histograms once, on the first call, and hands the same
  // constant object to each test that asks. The smart pointers keep the histograms alive after the
  // statistics container they came from is gone.
  const Head& TheHead()
  {
    static const Head head = [] {
      Head loaded;
      loaded.image = vrex::statisticstest::LoadImage(vrex::statisticstest::TemplatePath("ch2.nii.gz"));
      loaded.histogram = vrex::statsuitest::Compute(loaded.image)->GetStatistics(1, 0).m_Histogram;
      loaded.histogram50 = vrex::statsuitest::Compute(loaded.image, nullptr, 50)->GetStatistics(1, 0).m_Histogram;
      return loaded;
    }();
    return head;
  }

  // Both panels name their chart child "chartWidget", so one lookup serves them both.
  QvrexChartWidget* ChartOf(QWidget* widget)
  {
    return FormChild<QvrexChartWidget>(widget, "chartWidget");
  }

  // Reads a value from plotly's own element, path being relative to it. "data" is what the page
  // passed in, while "_fullData" and "_fullLayout" are plotly's state with its defaults filled in,
  // so they tell what is really drawn.
  QJsonValue Plot(QWidget* widget, const QString& path)
  {
    return RunScriptAsJson(*ChartOf(widget), QStringLiteral("document.getElementById('chart').") + path);
  }

  // Shows the widget at a fixed size and waits for the chart's empty page.
  template <class Widget>
  std::unique_ptr<Widget> MakeShown()
  {
    auto widget = std::make_unique<Widget>();
    // The spy is connected before show(), so the signal of a page that loads quickly is not
    // missed.
    QSignalSpy loaded(ChartOf(widget.get()), &QvrexChartWidget::PageSuccessfullyLoaded);
    widget->resize(800, 600);
    widget->show();
    // EXPECT instead of ASSERT, because an ASSERT cannot return from a function with a result;
    // after a timeout the widget is still handed back and the test goes on with a recorded
    // failure.
    EXPECT_TRUE(SpinUntil([&loaded] { return loaded.count() > 0; }, 120000)) << "the empty page did not load";
    return widget;
  }

  // The click runs inside the wait, so the load it starts belongs to that wait. A failed ASSERT
  // leaves this helper but not the calling test.
  void ClickAndWait(QWidget* widget, QAbstractButton* button)
  {
    ASSERT_TRUE(WaitForPage(*ChartOf(widget), [button] { button->click(); }));
  }

  // setValue alone does not count as finishing an edit. Return makes the spin box emit
  // editingFinished, also when its value has not changed.
  void FinishEdit(QAbstractSpinBox* box)
  {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
  }
}

TEST(QvrexHistogramVisualizationWidgetTest, PairListEqualsNumpysHistogram)
{
  const auto& head = TheHead();
  QvrexHistogramVisualizationWidget widget;
  EXPECT_TRUE(widget.ConvertHistogramToPairList(nullptr).empty());
  const auto pairs = widget.ConvertHistogramToPairList(head.histogram);
  // numpy gets the same 100 bins from minimum to maximum. It closes its last bin, so voxels equal
  // to the maximum are counted there and the widget's histogram has to agree. The centre is the
  // mean of two neighbouring edges, which is the measurement expected as the first value of a
  // pair.
  const auto numpy = RunPython(R"(
import sys
import nibabel, numpy
x = numpy.asarray(nibabel.load(sys.argv[1]).dataobj, dtype=numpy.float64).ravel()
counts, edges = numpy.histogram(x, 100, (x.min(), x.max()))
for centre, count in zip((edges[:-1] + edges[1:]) / 2, counts):
    print(repr(centre), count)
)",
                               { vrex::statisticstest::TemplatePath("ch2.nii.gz") });
  ASSERT_EQ(numpy.exitCode, 0) << numpy.err;
  std::istringstream lines(numpy.out);
  std::vector<std::pair<double, double>> expected;
  double centre = 0, count = 0;
  while (lines >> centre >> count)
    expected.emplace_back(centre, count);
  // Reading stops at the first token that is not a number, so the size is checked before any
  // values are compared.
  ASSERT_EQ(expected.size(), 100u);
  ASSERT_EQ(pairs.size(), expected.size());
  for (std::size_t i = 0; i < pairs.size(); ++i)
  {
    // The tolerance is relative above 1 and absolute below: a centre of 200 may differ by 2e-7,
    // one of 0.1 by 1e-9. The frequencies are voxel counts and must match exactly.
    EXPECT_NEAR(pairs[i].first, expected[i].first, 1e-9 * std::max(1.0, std::abs(expected[i].first))) << i;
    EXPECT_EQ(pairs[i].second, expected[i].second) << i;
  }

  // Ascending measurements; a repeated measurement keeps its first frequency.
  const auto repeated = MakeHistogram(0.0, 3.0, { 5, 6, 7 });
  // Moves the third bin onto the range of the first, so both have the centre 0.5. Three bins then
  // give two pairs: the 5 of the first bin stays and the 7 is dropped.
  repeated->SetBinMin(0, 2, 0.0);
  repeated->SetBinMax(0, 2, 1.0);
  const auto sorted = widget.ConvertHistogramToPairList(repeated);
  EXPECT_EQ(sorted, (QvrexChartWidget::DataType{ { 0.5, 5 }, { 1.5, 6 } }));
}

TEST(QvrexHistogramVisualizationWidgetTest, FormControlsAndTheirSignals)
{
  QvrexHistogramVisualizationWidget widget;
  EXPECT_EQ(widget.objectName(), "QvrexHistogramVisualizationControls");
  EXPECT_EQ(widget.windowTitle(), "Form");
  EXPECT_EQ(widget.size(), QSize(540, 394));
  auto* subchart = FormChild<QCheckBox>(&widget, "checkBoxShowSubchart");
  auto* useDefault = FormChild<QCheckBox>(&widget, "checkBoxUseDefaultNBins");
  auto* bins = FormChild<QSpinBox>(&widget, "spinBoxNBins");
  auto* copy = FormChild<QPushButton>(&widget, "buttonCopyHistogramToClipboard");
  auto* zoom = FormChild<QCheckBox>(&widget, "checkBoxViewMinMax");
  auto* tabs = FormChild<QTabWidget>(&widget, "tabWidgetPlot");
  auto* minimum = FormChild<QDoubleSpinBox>(&widget, "doubleSpinBoxMinValue");
  auto* maximum = FormChild<QDoubleSpinBox>(&widget, "doubleSpinBoxMaxValue");
  EXPECT_EQ(tabs->tabText(0), "Options");
  EXPECT_EQ(tabs->tabText(1), "Custom Zoom");
  EXPECT_EQ(bins->toolTip(), "Press enter to recalculate statistics with new bin size.");
  EXPECT_EQ(copy->text(), "Copy to Clipboard");
  EXPECT_EQ(zoom->text(), "Zoom to min/max values");

  // Created disabled, no sub-chart, 100 bins of 10 to 10000.
  EXPECT_FALSE(widget.isEnabled());
  EXPECT_FALSE(subchart->isChecked());
  EXPECT_TRUE(useDefault->isChecked());
  // The bin count can be edited just while the default is switched off, so it starts locked at
  // 100.
  EXPECT_FALSE(bins->isEnabled());
  EXPECT_EQ(bins->value(), 100);
  EXPECT_EQ(bins->minimum(), 10);
  EXPECT_EQ(bins->maximum(), 10000);
  EXPECT_EQ(widget.GetBins(), 100);
  EXPECT_EQ(ChartOf(&widget)->GetDataElementByLabel("head"), nullptr);

  widget.show();
  // A null histogram is ignored, label included; the panel stays disabled until the first real one
  // arrives.
  widget.SetHistogram(nullptr, "ignored");
  EXPECT_FALSE(widget.isEnabled());
  widget.SetHistogram(TheHead().histogram, "head");
  EXPECT_TRUE(widget.isEnabled());
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_FALSE(bins->isEnabled()) << "default bins in use";
  // The limits of the zoom range stay locked until "Zoom to min/max values" is checked.
  EXPECT_FALSE(minimum->isEnabled());

  // The bin-count signal table.
  QSignalSpy requests(&widget, &QvrexHistogramVisualizationWidget::RequestHistogramUpdate);
  // Returns the bin counts requested since the previous call and empties the spy, so each
  // expectation below covers just the actions directly before it.
  const auto requested = [&requests] {
    std::vector<unsigned int> values;
    for (const auto& arguments : requests)
      values.push_back(arguments.at(0).toUInt());
    requests.clear();
    return values;
  };
  // Switching the default off unlocks the spin box but requests nothing, since the count is still
  // 100.
  useDefault->click();
  EXPECT_EQ(requested(), std::vector<unsigned int>{});
  EXPECT_TRUE(bins->isEnabled());
  // One request is expected for the two lines together: setValue sends none and Return sends the
  // 250.
  bins->setValue(250);
  FinishEdit(bins);
  EXPECT_EQ(requested(), std::vector<unsigned int>{ 250 });
  EXPECT_EQ(widget.GetBins(), 250);
  FinishEdit(bins);
  EXPECT_EQ(requested(), std::vector<unsigned int>{ 250 }) << "also for an unchanged value";
  // Going back to the default does request an update here, because the count changes from 250 to
  // 100.
  useDefault->click();
  EXPECT_EQ(requested(), std::vector<unsigned int>{ 100 });
  EXPECT_EQ(bins->value(), 100);
  EXPECT_FALSE(bins->isEnabled());
  useDefault->click();
  useDefault->click();
  EXPECT_EQ(requested(), std::vector<unsigned int>{}) << "checked again at 100";

  // A second histogram of the same label changes no enabled state; ResetDefault keeps the chart.
  useDefault->setChecked(false);
  subchart->setChecked(true);
  bins->setValue(300);
  widget.SetHistogram(TheHead().histogram50, "head");
  EXPECT_TRUE(widget.isEnabled());
  widget.ResetDefault();
  EXPECT_TRUE(useDefault->isChecked());
  EXPECT_FALSE(bins->isEnabled());
  EXPECT_EQ(bins->value(), 100);
  EXPECT_FALSE(subchart->isChecked());
  EXPECT_EQ(requested(), std::vector<unsigned int>{});
  ASSERT_NE(ChartOf(&widget)->GetDataElementByLabel("head"), nullptr);

  // Unlike ResetDefault, Reset also drops the series and disables the panel.
  widget.Reset();
  EXPECT_FALSE(widget.isEnabled());
  EXPECT_EQ(ChartOf(&widget)->GetDataElementByLabel("head"), nullptr);
}

TEST(QvrexHistogramVisualizationWidgetTest, ClipboardText)
{
  QvrexHistogramVisualizationWidget widget;
  widget.show();
  auto* copy = FormChild<QPushButton>(&widget, "buttonCopyHistogramToClipboard");
  // The text is formatted with the default locale. Fixing it gives the decimal point and the group
  // separator of "1,200" whatever the machine is set to.
  const ScopedDefaultLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
  widget.SetHistogram(MakeHistogram(0.0, 2.0, { 1200, 3 }), "CT");
  // A marker text, so that a copy that does nothing cannot pass on older clipboard content.
  QApplication::clipboard()->setText("before");
  QTest::mouseClick(copy, Qt::LeftButton);
  // The label stands directly before the header, without a separator. Each bin gives its centre
  // with two decimals and its frequency, and two empty lines end the block of a label.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "CTMeasurement \t Frequency\n0.50 \t 1,200\n1.50 \t 3\n\n\n");

  // Labels in byte order; bins in bin order, duplicates kept.
  const auto repeated = MakeHistogram(-1.0, 2.0, { 4, 5, 6 });
  repeated->SetBinMin(0, 2, -1.0);
  repeated->SetBinMax(0, 2, 0.0);
  widget.SetHistogram(repeated, "Adrenal");
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "AdrenalMeasurement \t Frequency\n-0.50 \t 4\n0.50 \t 5\n-0.50 \t 6\n\n\n"
            "CTMeasurement \t Frequency\n0.50 \t 1,200\n1.50 \t 3\n\n\n");

  // Nothing stored: nothing copied.
  widget.Reset();
  QApplication::clipboard()->setText("before");
  // Reset has disabled the panel, and a disabled button ignores the mouse. Both are enabled again
  // so that the click reaches the copy code and its handling of an empty store is what gets
  // tested.
  copy->setEnabled(true);
  widget.setEnabled(true);
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");
}

TEST(QvrexHistogramVisualizationWidgetTest, ChartPageSeriesZoomThemeAndScreenshot)
{
  const auto& head = TheHead();
  auto widget = MakeShown<QvrexHistogramVisualizationWidget>();
  QvrexChartWidget& chart = *ChartOf(widget.get());

  // The first histogram shows the chart: one bar trace with exactly the pairs.
  ASSERT_TRUE(WaitForPage(chart, [&] { widget->SetHistogram(head.histogram, "head"); }));
  const auto pairs = widget->ConvertHistogramToPairList(head.histogram);
  // One entry in "data" is one series. The type is read from "_fullData", where plotly records the
  // kind it settled on.
  ASSERT_EQ(Plot(widget.get(), "data.length").toInt(), 1);
  EXPECT_EQ(Plot(widget.get(), "_fullData[0].type").toString(), "bar");
  const QJsonArray x = Plot(widget.get(), "data[0].x").toArray();
  const QJsonArray y = Plot(widget.get(), "data[0].y").toArray();
  // The page ends every series with an empty point.
  ASSERT_EQ(x.size(), static_cast<int>(pairs.size()) + 1);
  ASSERT_EQ(y.size(), static_cast<int>(pairs.size()) + 1);
  EXPECT_TRUE(x.last().isNull());
  for (std::size_t i = 0; i < pairs.size(); ++i)
  {
    // Compared exactly: measurements and frequencies must reach the page unrounded.
    EXPECT_EQ(x.at(static_cast<int>(i)).toDouble(), pairs[i].first) << i;
    EXPECT_EQ(y.at(static_cast<int>(i)).toDouble(), pairs[i].second) << i;
  }
  EXPECT_EQ(Plot(widget.get(), "_fullLayout.xaxis.title.text").toString(), "Gray value");
  EXPECT_EQ(Plot(widget.get(), "_fullLayout.yaxis.title.text").toString(), "Frequency");
  EXPECT_FALSE(Plot(widget.get(), "_fullLayout.showlegend").toBool());
  EXPECT_FALSE(Plot(widget.get(), "_fullLayout.xaxis.rangeslider.visible").toBool());

  // The screenshot: bars in plotly's default trace colour on the dark background.
  {
    // "_size" is plotly's inner plot area, given as left and top margins with width and height
    // relative to the chart. Adding the chart's offset in the panel turns it into coordinates of
    // the grabbed image.
    const QJsonObject size = Plot(widget.get(), "_fullLayout._size").toObject();
    const QPoint offset = ChartOf(widget.get())->mapTo(widget.get(), QPoint(0, 0));
    const QRect area(offset.x() + size.value("l").toInt(), offset.y() + size.value("t").toInt(),
                     size.value("w").toInt(), size.value("h").toInt());
    // Counts the pixels whose red, green and blue each lie within the tolerance. The rectangle is
    // clipped to the image first, so pixelColor is never asked for a position outside it.
    const auto countNear = [](const QImage& image, const QRect& rect, const QColor& colour, int tolerance) {
      int count = 0;
      const QRect inside = rect.intersected(image.rect());
      for (int py = inside.top(); py <= inside.bottom(); ++py)
        for (int px = inside.left(); px <= inside.right(); ++px)
        {
          const QColor pixel = image.pixelColor(px, py);
          count += std::abs(pixel.red() - colour.red()) <= tolerance &&
                   std::abs(pixel.green() - colour.green()) <= tolerance &&
                   std::abs(pixel.blue() - colour.blue()) <= tolerance;
        }
      return count;
    };
    const QColor plotlyBlue(0x1f, 0x77, 0xb4);
    QImage image;
    // The data can be in the page before the bars are painted, so the panel is grabbed again and
    // again for up to 10 s. The result of the wait is ignored on purpose: the last image is saved
    // first and checked afterwards, so a failure leaves a screenshot to look at.
    SpinUntil(
      [&] {
        image = GrabAsShown(widget.get());
        return countNear(image, area, plotlyBlue, 30) > 200;
      },
      10000);
    EXPECT_FALSE(SaveScreenshot(image, "QvrexHistogramVisualizationWidget_head").isEmpty());
    EXPECT_GT(countNear(image, area, plotlyBlue, 30), 200);
    // The chart's dark background right of the plot area.
    const QRect chartRect(offset, ChartOf(widget.get())->size());
    // The strip keeps a few pixels away from both the plot area and the chart's edge, so that
    // neither border is counted as background.
    const QRect margin(area.right() + 3, area.top(), chartRect.right() - area.right() - 6, area.height());
    ASSERT_GT(margin.width(), 0);
    // More than nine tenths of the strip must have the dark colour, which is rgb(45, 45, 48) in
    // the page's own notation.
    EXPECT_GT(countNear(image, margin, QColor(0x2d, 0x2d, 0x30), 4), margin.width() * margin.height() * 9 / 10);
  }

  // The same label again: still one trace, with the new data (live, without the end point).
  widget->SetHistogram(head.histogram50, "head");
  const auto pairs50 = widget->ConvertHistogramToPairList(head.histogram50);
  // New data under a known label is passed to the running page, so no page load can be waited for;
  // the page's state is checked instead. 50 entries, not 51, show that the data came without a
  // reload.
  EXPECT_TRUE(PageReaches(chart, QStringLiteral("document.getElementById('chart').data.length === 1 && "
                                                "document.getElementById('chart').data[0].x.length === 50 && "
                                                "document.getElementById('chart').data[0].y[0] === %1")
                                   .arg(pairs50.front().second)));

  // The zoom range over two histograms: 0..100 and -50..80.
  widget->Reset();
  ASSERT_TRUE(WaitForPage(chart, [&] {
    widget->SetHistogram(MakeHistogram(0.0, 100.0, { 1, 2, 3, 4 }), "a");
    widget->SetHistogram(MakeHistogram(-50.0, 80.0, { 4, 3 }), "b");
  }));
  // The page takes the series when it loads: the second comes with the next Show.
  ClickAndWait(widget.get(), FormChild<QCheckBox>(widget.get(), "checkBoxShowSubchart"));
  EXPECT_EQ(Plot(widget.get(), "data.length").toInt(), 2);
  auto* zoom = FormChild<QCheckBox>(widget.get(), "checkBoxViewMinMax");
  auto* minimum = FormChild<QDoubleSpinBox>(widget.get(), "doubleSpinBoxMinValue");
  auto* maximum = FormChild<QDoubleSpinBox>(widget.get(), "doubleSpinBoxMaxValue");
  FormChild<QTabWidget>(widget.get(), "tabWidgetPlot")->setCurrentIndex(1);
  zoom->click();
  // The range spans both histograms: the lower limit -50 comes from "b" and the upper limit 100
  // from "a".
  EXPECT_EQ(minimum->minimum(), -50.0);
  EXPECT_EQ(minimum->value(), -50.0);
  EXPECT_EQ(maximum->maximum(), 100.0);
  EXPECT_EQ(maximum->value(), 100.0);
  EXPECT_TRUE(minimum->isEnabled());
  EXPECT_TRUE(maximum->isEnabled());
  // Finishing the maximum at 90 (with "Show Subchart" checked, which the zoom ignores).
  FormChild<QCheckBox>(widget.get(), "checkBoxShowSubchart")->setChecked(true);
  maximum->setValue(90.0);
  ASSERT_TRUE(WaitForPage(chart, [&] { FinishEdit(maximum); }));
  // The two boxes hold each other at least 1 apart. A maximum of 90 limits the minimum to 90 - 1 =
  // 89, and the minimum of -20 below limits the maximum to -20 + 1 = -19 from below.
  EXPECT_EQ(minimum->maximum(), 89.0);
  EXPECT_EQ(Plot(widget.get(), "_fullLayout.xaxis.range").toArray(), (QJsonArray{ -50.0, 90.0 }));
  EXPECT_FALSE(Plot(widget.get(), "_fullLayout.xaxis.rangeslider.visible").toBool());
  minimum->setValue(-20.0);
  ASSERT_TRUE(WaitForPage(chart, [&] { FinishEdit(minimum); }));
  EXPECT_EQ(maximum->minimum(), -19.0);
  EXPECT_EQ(Plot(widget.get(), "_fullLayout.xaxis.range").toArray(), (QJsonArray{ -20.0, 90.0 }));
  // Unchecked: the boxes are disabled and the chart is reloaded.
  zoom->click();
  EXPECT_FALSE(minimum->isEnabled());
  EXPECT_FALSE(maximum->isEnabled());

  // After Reset a known label is a new series again.
  widget->Reset();
  EXPECT_FALSE(widget->isEnabled());
  ASSERT_TRUE(WaitForPage(chart, [&] { widget->SetHistogram(head.histogram, "a"); }));
  EXPECT_TRUE(widget->isEnabled());
  EXPECT_EQ(Plot(widget.get(), "data.length").toInt(), 1);
  // 100 bins and the end point. The end point comes with a page load, so the histogram was not
  // merely fed to the old series of that label.
  EXPECT_EQ(Plot(widget.get(), "data[0].x").toArray().size(), 101);

  // The theme reaches the chart at once (its page option changes while the page is up).
  widget->SetTheme(QvrexChartWidget::ColorTheme::light);
  EXPECT_TRUE(PageReaches(chart, "chartData.m_themeName === 'light'"));
  // Unchecked first, so that the click ends in the checked state whatever came before. The reload
  // it causes brings the light body colour and shows the range slider.
  FormChild<QCheckBox>(widget.get(), "checkBoxShowSubchart")->setChecked(false);
  ClickAndWait(widget.get(), FormChild<QCheckBox>(widget.get(), "checkBoxShowSubchart"));
  EXPECT_TRUE(PageReaches(chart, "getComputedStyle(document.body).backgroundColor === 'rgb(240, 240, 240)'"));
  EXPECT_TRUE(Plot(widget.get(), "_fullLayout.xaxis.rangeslider.visible").toBool()) << "Show with the check box";
}

TEST(QvrexIntensityProfileVisualizationWidgetTest, RampProfileClipboardThemeAndReset)
{
  auto widget = MakeShown<QvrexIntensityProfileVisualizationWidget>();
  QvrexChartWidget& chart = *ChartOf(widget.get());
  EXPECT_EQ(widget->objectName(), "QvrexIntensityProfileControls");
  EXPECT_EQ(widget->windowTitle(), "Form");
  auto* copy = FormChild<QPushButton>(widget.get(), "buttonCopyToClipboard");
  auto* subchart = FormChild<QCheckBox>(widget.get(), "checkBoxShowSubchart");
  auto* group = FormChild<QGroupBox>(widget.get(), "groupBoxIntensityProfile");
  auto* plotGroup = FormChild<QGroupBox>(widget.get(), "groupBoxPlot");
  EXPECT_EQ(plotGroup->title(), "Plot");
  EXPECT_FALSE(group->isEnabled());
  EXPECT_FALSE(plotGroup->isEnabled());
  EXPECT_FALSE(subchart->isChecked());
  EXPECT_FALSE(copy->isEnabled());

  // The profile of a line through the ramp: the chart's line trace holds the ramp's values.
  const auto ramp = vrex::statsuitest::MakeRampImage();
  // Along this line the ramp rises by as much as x does: from 2.5 at x = 0.5 to 7.0 at x = 5.0,
  // which is 4.5 in both.
  const vrex::Point2D from(std::array<double, 2>{ 0.5, 1.0 }.data());
  const vrex::Point2D to(std::array<double, 2>{ 5.0, 1.0 }.data());
  const auto profile = vrex::ComputeIntensityProfile(ramp, vrex::statsuitest::MakeLine(ramp, from, to), 10);
  const std::vector<double> expected = vrex::statsuitest::RampValuesAlong(ramp, from, to, 10);
  EXPECT_EQ(expected.front(), 2.5);
  EXPECT_EQ(expected.back(), 7.0);
  // The widget's conversion has to give the same values as the library's own function, and an
  // empty vector for a null profile.
  EXPECT_EQ(widget->ConvertIntensityProfileToVector(profile), vrex::CreateVectorFromIntensityProfile(profile.GetPointer()));
  EXPECT_TRUE(widget->ConvertIntensityProfileToVector(nullptr).empty());
  ASSERT_TRUE(WaitForPage(chart, [&] { widget->SetIntensityProfile(profile, "ramp"); }));
  EXPECT_TRUE(group->isEnabled());
  EXPECT_TRUE(plotGroup->isEnabled());
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_TRUE(chart.isEnabled());
  ASSERT_EQ(Plot(widget.get(), "data.length").toInt(), 1);
  EXPECT_EQ(Plot(widget.get(), "_fullData[0].type").toString(), "scatter");
  EXPECT_EQ(Plot(widget.get(), "_fullData[0].mode").toString(), "lines");
  const QJsonArray y = Plot(widget.get(), "data[0].y").toArray();
  ASSERT_EQ(y.size(), static_cast<int>(expected.size()) + 1) << "with the page's empty end point";
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(y.at(static_cast<int>(i)).toDouble(), expected[i], 1e-9) << i;
  EXPECT_TRUE(y.at(y.size() - 1).isNull()) << "the page's empty end point has no value";
  EXPECT_EQ(Plot(widget.get(), "_fullLayout.xaxis.title.text").toString(), "Distance");
  EXPECT_EQ(Plot(widget.get(), "_fullLayout.yaxis.title.text").toString(), "Intensity");
  EXPECT_FALSE(Plot(widget.get(), "_fullLayout.showlegend").toBool());
  EXPECT_TRUE(PageReaches(chart, "getComputedStyle(document.body).backgroundColor === 'rgb(45, 45, 48)'"));

  // A theme set now waits for the next load of the page, and is drawn with that load.
  widget->SetTheme(QvrexChartWidget::ColorTheme::light);
  // The condition is never true, so this runs the event loop for the full 500 ms and gives an
  // early theme change time to show up. The histogram panel differs here: its page option changes
  // at once.
  SpinUntil([] { return false; }, 500);
  EXPECT_EQ(RunScript(chart, "chartData.m_themeName").toString(), "dark");
  ClickAndWait(widget.get(), FormChild<QCheckBox>(widget.get(), "checkBoxShowSubchart"));
  EXPECT_TRUE(PageReaches(chart, "chartData.m_themeName === 'light'"));
  EXPECT_TRUE(PageReaches(chart, "getComputedStyle(document.body).backgroundColor === 'rgb(240, 240, 240)'"));
  // Left unchecked again, so that the later click on the same box switches the sub-chart on.
  FormChild<QCheckBox>(widget.get(), "checkBoxShowSubchart")->setChecked(false);

  // The clipboard: the header, then one line per sample; the example of two values.
  const ScopedDefaultLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
  QTest::mouseClick(copy, Qt::LeftButton);
  const QStringList lines = QApplication::clipboard()->text().split('\n');
  // The header, one line per sample and the empty string that split() yields after the final line
  // break.
  ASSERT_EQ(lines.size(), static_cast<int>(expected.size()) + 2);
  EXPECT_EQ(lines.front(), "Pixel \t Intensity");
  EXPECT_EQ(lines.at(3).toStdString(), "2 \t " + QString::number(expected[2], 'f', 6).toStdString());
  auto example = vrex::IntensityProfile::New();
  example->SetMeasurementVectorSize(1);
  itk::Vector<double, 1> sample;
  sample[0] = 10.5;
  example->PushBack(sample);
  sample[0] = 12;
  example->PushBack(sample);
  ASSERT_TRUE(WaitForPage(chart, [&] { widget->SetIntensityProfile(example, "example"); }));
  EXPECT_EQ(Plot(widget.get(), "data.length").toInt(), 2) << "each profile adds a series";
  QTest::mouseClick(copy, Qt::LeftButton);
  // The copy holds the latest profile alone, although the chart shows two series; the histogram
  // panel copies each stored label instead.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Pixel \t Intensity\n0 \t 10.500000\n1 \t 12.000000\n");

  // The check box shows the chart with its state.
  ClickAndWait(widget.get(), subchart);
  EXPECT_TRUE(Plot(widget.get(), "_fullLayout.xaxis.rangeslider.visible").toBool());

  // An empty profile leaves the chart as it was and the copy button copies nothing.
  widget->SetIntensityProfile(nullptr, "ignored");
  // Neither call may add a series, so two remain. The empty profile still replaces the one to be
  // copied: the button leaves the marker text alone and does not fall back to "example".
  widget->SetIntensityProfile(vrex::IntensityProfile::New(), "empty");
  EXPECT_EQ(chart.GetDataElementByLabel("empty"), nullptr);
  EXPECT_EQ(Plot(widget.get(), "data.length").toInt(), 2);
  QApplication::clipboard()->setText("before");
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");

  // Reset disables the panel and removes the series.
  widget->Reset();
  // isEnabled gives the effective state, and a disabled parent disables its children, so the
  // controls below follow the panel.
  EXPECT_FALSE(widget->isEnabled());
  EXPECT_FALSE(group->isEnabled());
  EXPECT_FALSE(plotGroup->isEnabled());
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(subchart->isEnabled());
  EXPECT_FALSE(chart.isEnabled());
  EXPECT_EQ(chart.GetDataElementByLabel("ramp"), nullptr);
}
