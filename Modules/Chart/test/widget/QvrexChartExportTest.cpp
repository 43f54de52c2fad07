// What the chart shows and writes: every chart type against plotly 1.44.1
// itself and the pixels on the screen, a screenshot of a bar chart, and the
// SVG export through the real save dialog.
#include "QvrexChartWidget.h"
#include "vrexChartPageTestSupport.h"
#include "vrexViewTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRect>
#include <QSvgRenderer>

using vrex::testing::Plot;
using vrex::testing::RecordTexts;
using vrex::testing::Records;
using vrex::testing::RunScriptAsJson;
using vrex::testing::ShowAndWait;
using Widget = QvrexChartWidget;

namespace
{
  /** The plot area (inside the axes) in widget pixels; the view fills the widget. */
  QRect PlotArea(const Widget& widget)
  {
    const QJsonObject size = Plot(widget, "_fullLayout._size").toObject();
    return QRect(size.value("l").toInt(), size.value("t").toInt(), size.value("w").toInt(), size.value("h").toInt());
  }

  /** Pixels of the image inside the rectangle within a small distance of the colour. */
  int CountNear(const QImage& image, const QRect& area, const QColor& color, int tolerance = 40)
  {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
    {
      for (int x = inside.left(); x <= inside.right(); ++x)
      {
        const QColor pixel = image.pixelColor(x, y);
        if (std::abs(pixel.red() - color.red()) <= tolerance && std::abs(pixel.green() - color.green()) <= tolerance &&
            std::abs(pixel.blue() - color.blue()) <= tolerance)
          ++count;
      }
    }
    return count;
  }

  /** The widget as shown, once at least minimum pixels of the plot area are
   *  near the colour (the page's frame reaches the screen after plotly drew
   *  it), or after ten seconds. */
  QImage GrabShowing(Widget& widget, const QColor& color, int minimum, int tolerance = 40)
  {
    const QRect area = PlotArea(widget);
    QImage image;
    vrex::testing::SpinUntil(
      [&]
      {
        image = vrex::testing::GrabAsShown(&widget);
        return CountNear(image, area, color, tolerance) >= minimum;
      },
      10000);
    return image;
  }

  /** Answers the dialog with a typed file name, as a user does. */
  void TypeNameAndAccept(QFileDialog* dialog, const QString& path)
  {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");
  }
}

TEST(QvrexChartExportTest, EveryChartTypeDrawsInItsColour)
{
  struct Case
  {
    Widget::ChartType type;
    const char* plotlyType;
    const char* mode;  // null: the trace type has no mode
    const char* fill;  // null: not filled
    const char* shape; // null: no line shape checked
    const char* color; // a colour of its own, so that no earlier frame passes for it
  };
  const std::vector<Case> cases = {
    {Widget::ChartType::bar, "bar", nullptr, nullptr, nullptr, "00c000"},
    {Widget::ChartType::line, "scatter", "lines", "none", "linear", "c00000"},
    {Widget::ChartType::spline, "scatter", "lines", "none", "spline", "0000e0"},
    {Widget::ChartType::pie, "pie", nullptr, nullptr, nullptr, "e0e000"},
    {Widget::ChartType::area, "scatter", "lines", "tozeroy", "linear", "00e0e0"},
    {Widget::ChartType::area_spline, "scatter", "lines", "tozeroy", "spline", "e000e0"},
    {Widget::ChartType::scatter, "scatter", "markers", "none", nullptr, "ff8000"}};
  auto widget = vrex::testing::MakeShownChartWidget(800, 500);
  for (const Case& c : cases)
  {
    const std::string name = "type" + std::to_string(static_cast<int>(c.type));
    SCOPED_TRACE(name);
    widget->Clear();
    widget->AddData1D({2, 5, 3, 4}, name, c.type);
    widget->SetColor(name, c.color);
    ASSERT_TRUE(ShowAndWait(*widget));
    EXPECT_EQ(Plot(*widget, "_fullData[0].type").toString(), QString::fromLatin1(c.plotlyType));
    if (c.mode != nullptr)
      EXPECT_EQ(Plot(*widget, "_fullData[0].mode").toString(), QString::fromLatin1(c.mode));
    if (c.fill != nullptr)
      EXPECT_EQ(Plot(*widget, "_fullData[0].fill").toString(), QString::fromLatin1(c.fill));
    if (c.shape != nullptr)
      EXPECT_EQ(Plot(*widget, "_fullData[0].line.shape").toString(), QString::fromLatin1(c.shape));

    // A pie draws its slices in plotly's own colours (it has no single series colour).
    const QColor expected(c.type == Widget::ChartType::pie ? Plot(*widget, "calcdata[0][0].color").toString()
                                                           : QStringLiteral("#") + QString::fromLatin1(c.color));
    const QImage image = GrabShowing(*widget, expected, 60);
    EXPECT_GE(CountNear(image, PlotArea(*widget), expected), 60) << expected.name().toStdString();
    vrex::testing::SaveScreenshot(image, QStringLiteral("QvrexChartWidget_%1").arg(QString::fromStdString(name)));
  }
}

TEST(QvrexChartExportTest, BarChartScreenshot)
{
  auto widget = vrex::testing::MakeShownChartWidget(800, 500);
  widget->AddData1D({3, 6, 4}, "red series", Widget::ChartType::bar);
  widget->AddData1D({5, 2, 7}, "blue series", Widget::ChartType::bar);
  widget->SetColor("red series", "red");
  widget->SetColor("blue series", "blue");
  widget->SetTitle("Two bar series");
  ASSERT_TRUE(ShowAndWait(*widget));

  const QRect area = PlotArea(*widget);
  const int plotPixels = area.width() * area.height();
  const QImage image = GrabShowing(*widget, Qt::blue, plotPixels / 20, 30);
  const QString path = vrex::testing::SaveScreenshot(image, QStringLiteral("QvrexChartWidget_bars"));
  EXPECT_FALSE(path.isEmpty());
  ASSERT_EQ(image.size(), QSize(800, 500));
  EXPECT_GT(CountNear(image, area, Qt::red, 30), plotPixels / 20);
  EXPECT_GT(CountNear(image, area, Qt::blue, 30), plotPixels / 20);
  // The dark background around the plot.
  const QRect margin(0, 0, image.width(), area.top());
  EXPECT_GT(CountNear(image, margin, QColor(0x2d, 0x2d, 0x30), 4), margin.width() * margin.height() / 2);
}

TEST(QvrexChartExportTest, SvgExportThroughTheSaveDialog)
{
  auto widget = vrex::testing::MakeShownChartWidget(800, 500);
  widget->AddData1D({1, 3, 2}, "series-label", Widget::ChartType::bar);
  widget->SetTitle("Exported title");
  ASSERT_TRUE(ShowAndWait(*widget));

  const QString path = QDir::current().absoluteFilePath(QStringLiteral("plot.svg"));
  vrex::testing::WhenModal<QFileDialog>([path](QFileDialog* dialog) { TypeNameAndAccept(dialog, path); });
  widget->SavePlotAsImage();
  ASSERT_TRUE(vrex::testing::SpinUntil([&path] { return QFile(path).size() > 0; }, 60000));

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray svg = file.readAll();
  EXPECT_TRUE(svg.startsWith("<svg")) << svg.left(60).toStdString();
  EXPECT_TRUE(svg.contains("Exported title"));
  EXPECT_TRUE(svg.contains("series-label"));
  EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}), 0);
  const QSvgRenderer renderer(path);
  EXPECT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.defaultSize(), QSize(800, 500));

  // Cancelled: nothing written.
  const QStringList before = QDir::current().entryList(QDir::Files);
  bool asked = false;
  vrex::testing::WhenModal<QFileDialog>(
    [&asked](QFileDialog* dialog)
    {
      asked = true;
      dialog->reject();
    });
  widget->SavePlotAsImage();
  ASSERT_TRUE(vrex::testing::SpinUntil([&asked] { return asked; }, 60000));
  vrex::testing::SpinUntil([] { return false; }, 300);
  EXPECT_EQ(QDir::current().entryList(QDir::Files), before);
}

TEST(QvrexChartExportTest, FailedSvgExportIsReported)
{
  auto widget = vrex::testing::MakeShownChartWidget(800, 500);
  widget->AddData1D({1, 3, 2}, "a", Widget::ChartType::bar);
  ASSERT_TRUE(ShowAndWait(*widget));

  // Tests run as root, so a folder that does not exist is what stops the write.
  const QString path = QDir::current().absoluteFilePath(QStringLiteral("no-such-folder/plot.svg"));
  QString shownText;
  vrex::testing::WhenModal<QFileDialog>([path](QFileDialog* dialog) { TypeNameAndAccept(dialog, path); });
  vrex::testing::WhenModal<QMessageBox>(
    [&shownText](QMessageBox* box)
    {
      shownText = box->text();
      box->close();
    });
  const std::size_t first = Records().Count();
  widget->SavePlotAsImage();
  ASSERT_TRUE(vrex::testing::SpinUntil([&shownText] { return !shownText.isEmpty(); }, 60000));
  EXPECT_TRUE(shownText.contains(path)) << shownText.toStdString();
  const auto errors = RecordTexts(first, vrex::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(path.toStdString()), std::string::npos) << errors[0];
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(QDir(QDir::current().absoluteFilePath(QStringLiteral("no-such-folder"))).exists());

  // The chart still answers.
  widget->SetTitle("still here");
  EXPECT_TRUE(vrex::testing::PageReaches(*widget, "document.getElementById('chart')._fullLayout.title.text === 'still here'"));
}
