#ifndef VREX_CHART_EXAMPLE_TEST_HELPER_H
#define VREX_CHART_EXAMPLE_TEST_HELPER_H

#include "QvrexChartWidget.h"
#include "QvrexChartxyData.h"
#include "VrexChartExports.h"

#include <QList>
#include <QVariant>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vrex
{
  /** Fills a chart widget of its own with ready-made example series, and maps
   *  the page strings of chart types, colours and line styles back to the
   *  widget's enumerations. GUI thread only. */
  class VREXCHART_EXPORT ChartExampleTestHelper
  {
  public:
    ChartExampleTestHelper();
    ~ChartExampleTestHelper();
    ChartExampleTestHelper(const ChartExampleTestHelper&) = delete;
    ChartExampleTestHelper& operator=(const ChartExampleTestHelper&) = delete;

    /** The example series 1 to 5: ten pairs (x, x) from 0, 10, 20, 30 and 40,
     *  bar charts in red, green, blue, yellow and black, solid lines. */
    static std::unique_ptr<QvrexChartxyData> GetDataOne();
    static std::unique_ptr<QvrexChartxyData> GetDataTwo();
    static std::unique_ptr<QvrexChartxyData> GetDataThree();
    static std::unique_ptr<QvrexChartxyData> GetDataFour();
    static std::unique_ptr<QvrexChartxyData> GetDataFive();

    /** "area_spline" (underscore) gives area_spline; any unknown text bar. */
    static QvrexChartWidget::ChartType ReturnChartTypeByString(std::string chartTypeString);
    /** Any unknown text gives red. */
    static QvrexChartWidget::ChartColor ReturnChartColorByString(std::string colorString);
    /** Any unknown text gives solid. */
    static QvrexChartWidget::LineStyle ReturnChartStyleByString(std::string styleString);

    /** One pair per element of the shorter list, each value as a double. */
    static std::vector<std::pair<double, double>> ToStdPairList(QList<QVariant> xData, QList<QVariant> yData);

    /** Adds example series 1 to 5 to the helper's widget; any other number
     *  adds nothing and logs a warning. */
    void Add(int dataSet);
    /** Clears the helper's widget. */
    void ClearMemory();

    QvrexChartWidget& GetChartWidget();

  private:
    QvrexChartWidget m_ChartWidget;
  };
}

#endif
