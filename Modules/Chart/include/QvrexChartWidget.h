#ifndef QVREX_CHART_WIDGET_H
#define QVREX_CHART_WIDGET_H

#include "VrexChartExports.h"

#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QvrexChartxyData;

/** Chart of one or more data series, drawn by plotly.js in an embedded web
 *  page that the widget feeds through a Qt web channel. Add series, style
 *  them, set the chart-wide options, then call Show to (re)load the page.
 *  GUI thread only. */
class VREXCHART_EXPORT QvrexChartWidget : public QWidget
{
  Q_OBJECT

public:
  enum class ChartType
  {
    bar,
    line,
    spline,
    pie,
    area,
    area_spline,
    scatter
  };
  Q_ENUM(ChartType)

  enum class ChartColor
  {
    red,
    orange,
    yellow,
    green,
    blue,
    purple,
    brown,
    magenta,
    tan,
    cyan,
    olive,
    maroon,
    navy,
    aquamarine,
    turqouise,
    silver,
    lime,
    teal,
    indigo,
    violet,
    pink,
    black,
    white,
    grey
  };
  Q_ENUM(ChartColor)

  enum class LegendPosition
  {
    bottomMiddle,
    bottomRight,
    topRight,
    topLeft,
    middleRight
  };
  Q_ENUM(LegendPosition)

  enum class LineStyle
  {
    solid,
    dashed
  };
  Q_ENUM(LineStyle)

  enum class MarkerSymbol
  {
    circle,
    diamond,
    cross,
    square,
    pentagon,
    star,
    x,
    diamond_tall,
    star_diamond,
    star_triangle_up,
    star_triangle_down,
    asterisk,
    cross_thin,
    x_thin
  };
  Q_ENUM(MarkerSymbol)

  enum class AxisScale
  {
    linear,
    log
  };
  Q_ENUM(AxisScale)

  enum class ColorTheme
  {
    dark,
    light
  };
  Q_ENUM(ColorTheme)

  using DataType = std::vector<std::pair<double, double>>;

  explicit QvrexChartWidget(QWidget* parent = nullptr);
  ~QvrexChartWidget() override;

  /** Adds a series with the x values 0, 1, 2, ...; drawn from the next Show. */
  void AddData1D(const std::vector<double>& data1D, const std::string& label, ChartType chartType = ChartType::bar);
  /** Adds a series of (x, y) pairs under a label made unique; drawn from the next Show. */
  void AddData2D(const DataType& data2D, const std::string& label, ChartType chartType = ChartType::bar);
  /** Adds a series whose chart type, colour and line style are page strings;
   *  pieLabelsData holds ";"-separated slice names. */
  void AddChartExampleData(const DataType& data2D, const std::string& label, const std::string& type,
                           const std::string& color, const std::string& style,
                           const std::string& pieLabelsData = std::string());
  void UpdateData1D(const std::vector<double>& data1D, const std::string& label);
  void UpdateData2D(const DataType& data2D, const std::string& label);
  void UpdateChartExampleData(const DataType& data2D, const std::string& label, const std::string& type,
                              const std::string& color, const std::string& style,
                              const std::string& pieLabelsData = std::string());
  /** Throws std::invalid_argument when no series carries the label. */
  void RemoveData(const std::string& label);
  /** Renames a series to newLabel made unique against all labels, its own included. */
  void UpdateLabel(const std::string& existingLabel, const std::string& newLabel);
  QvrexChartxyData* GetDataElementByLabel(const std::string& label) const;

  /** Stores the colour text after CheckForCorrectHex. */
  void SetColor(const std::string& label, const std::string& colorName);
  void SetLineStyle(const std::string& label, LineStyle style);
  void SetMarkerSymbol(const std::string& label, MarkerSymbol symbol);
  /** A scatter type also switches data points on for the whole chart. */
  void SetChartType(const std::string& label, ChartType type);
  void SetXErrorBars(const std::string& label, const std::vector<double>& errorPlus,
                     const std::vector<double>& errorMinus = std::vector<double>());
  void SetYErrorBars(const std::string& label, const std::vector<double>& errorPlus,
                     const std::vector<double>& errorMinus = std::vector<double>());
  /** Slice names of a pie series; note the order: names first, series label second. */
  void SetPieLabels(const std::vector<std::string>& pieLabels, const std::string& label);

  void SetXAxisLabel(const std::string& label);
  void SetYAxisLabel(const std::string& label);
  void SetTitle(const std::string& title);
  void SetYAxisScale(AxisScale scale);
  void SetLegendPosition(LegendPosition position);
  void SetShowLegend(bool show);
  void SetStackedData(bool stacked);
  void SetShowErrorBars(bool showErrorBars);
  void SetShowSubchart(bool showSubChart);
  void SetShowDataPoints(bool showDataPoints);
  void SetMinMaxValueXView(double minValueX, double maxValueX);
  void SetMinMaxValueYView(double minValueY, double maxValueY);
  /** Takes effect at the next page load. */
  void SetTheme(ColorTheme themeEnabled);

  /** Publishes the chart options and every series and loads the chart page. */
  void Show(bool showSubChart = false);
  /** Removes every series and loads the empty page; chart options stay. */
  void Clear();
  /** Redraws the open chart page from the current options and the series
   *  as the page read them at its last load. */
  void Reload();
  /** Asks the page for an SVG image of the plot, saved through a file dialog. */
  void SavePlotAsImage();

  QSize sizeHint() const override;

signals:
  void PageSuccessfullyLoaded();

public slots:
  void OnLoadFinished(bool isLoadSuccessful);
  void OnPageSuccessfullyLoaded();

private:
  class Impl;
  std::unique_ptr<Impl> m_Impl;
};

/** The colour text to store: "#" plus the text when it is not empty, does not
 *  begin with "#" and contains a run of six or three hexadecimal digits;
 *  otherwise the text unchanged. */
VREXCHART_EXPORT std::string CheckForCorrectHex(const std::string& colorName);

#endif
