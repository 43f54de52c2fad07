/*
 * Declares the object through which C++ code and the chart page share the options of a chart. Each
 * option consists of a stored QVariant, a getter, a setter and a change signal, tied together by a
 * Q_PROPERTY that bears the name of the field, so renaming a property also changes the name the
 * page has to use. Image export is a round trip beside the options: SignalImageUrl carries the
 * request to the page, and the page's answer comes in through slotImageUrl.
 */
#ifndef QVREX_CHART_DATA_H
#define QVREX_CHART_DATA_H

#include "VrexChartExports.h"

#include <QObject>
#include <QString>
#include <QVariant>

/** Chart-wide options of one chart widget, published to the chart page as
 *  "chartData". Every property is a QVariant so that any value reaches the
 *  page unchanged; the page reads them at load, follows some change signals
 *  and may write properties back. Lives in the GUI thread. */
class VREXCHART_EXPORT QvrexChartData : public QObject
{
  Q_OBJECT

  Q_PROPERTY(QVariant m_xAxisLabel READ GetXAxisLabel WRITE SetXAxisLabel NOTIFY SignalXAxisLabelChanged)
  Q_PROPERTY(QVariant m_yAxisLabel READ GetYAxisLabel WRITE SetYAxisLabel NOTIFY SignalYAxisLabelChanged)
  Q_PROPERTY(QVariant m_chartTitle READ GetTitle WRITE SetTitle NOTIFY SignalTitleChanged)
  Q_PROPERTY(QVariant m_themeName READ GetThemeName WRITE SetThemeName NOTIFY SignalThemeNameChanged)
  Q_PROPERTY(QVariant m_LegendPosition READ GetLegendPosition WRITE SetLegendPosition NOTIFY SignalLegendPositionChanged)
  Q_PROPERTY(QVariant m_ShowLegend READ GetShowLegend WRITE SetShowLegend NOTIFY SignalShowLegendChanged)
  Q_PROPERTY(QVariant m_ShowErrorBars READ GetShowErrorBars WRITE SetShowErrorBars NOTIFY SignalShowErrorBarsChanged)
  Q_PROPERTY(QVariant m_YAxisScale READ GetYAxisScale WRITE SetYAxisScale NOTIFY SignalYAxisScaleChanged)
  Q_PROPERTY(QVariant m_ShowSubchart READ GetShowSubchart WRITE SetShowSubchart NOTIFY SignalShowSubchartChanged)
  Q_PROPERTY(QVariant m_UsePercentageInPieChart READ GetUsePercentageInPieChart WRITE SetUsePercentageInPieChart
               NOTIFY SignalUsePercentageInPieChartChanged)
  Q_PROPERTY(QVariant m_DataPointSize READ GetDataPointSize WRITE SetDataPointSize NOTIFY SignalDataPointSizeChanged)
  Q_PROPERTY(QVariant m_StackedData READ GetStackedData WRITE SetStackedData NOTIFY SignalStackedDataChanged)
  Q_PROPERTY(QVariant m_MinValueXView READ GetMinValueXView WRITE SetMinValueXView NOTIFY SignalMinValueXViewChanged)
  Q_PROPERTY(QVariant m_MaxValueXView READ GetMaxValueXView WRITE SetMaxValueXView NOTIFY SignalMaxValueXViewChanged)
  Q_PROPERTY(QVariant m_MinValueYView READ GetMinValueYView WRITE SetMinValueYView NOTIFY SignalMinValueYViewChanged)
  Q_PROPERTY(QVariant m_MaxValueYView READ GetMaxValueYView WRITE SetMaxValueYView NOTIFY SignalMaxValueYViewChanged)

public:
  /* Takes no parent, so the creator is responsible for the object's lifetime unless it sets a
     parent afterwards. */
  QvrexChartData();

  /* Q_INVOKABLE lets the accessors be called by name through the meta-object, in addition to their
     use by the properties. Their names also appear as text in the READ and WRITE entries above, so
     both places must change together. */
  Q_INVOKABLE QVariant GetXAxisLabel() const;
  Q_INVOKABLE void SetXAxisLabel(const QVariant& label);
  Q_INVOKABLE QVariant GetYAxisLabel() const;
  Q_INVOKABLE void SetYAxisLabel(const QVariant& label);
  /* This pair serves the property m_chartTitle; the accessors and the signal use the shorter name. */
  Q_INVOKABLE QVariant GetTitle() const;
  Q_INVOKABLE void SetTitle(const QVariant& title);
  Q_INVOKABLE QVariant GetThemeName() const;
  Q_INVOKABLE void SetThemeName(const QVariant& themeName);
  Q_INVOKABLE QVariant GetLegendPosition() const;
  Q_INVOKABLE void SetLegendPosition(const QVariant& legendPosition);
  Q_INVOKABLE QVariant GetShowLegend() const;
  Q_INVOKABLE void SetShowLegend(const QVariant& show);
  Q_INVOKABLE QVariant GetShowErrorBars() const;
  Q_INVOKABLE void SetShowErrorBars(const QVariant& show);
  Q_INVOKABLE QVariant GetYAxisScale() const;
  Q_INVOKABLE void SetYAxisScale(const QVariant& YAxisScale);
  Q_INVOKABLE QVariant GetShowSubchart() const;
  Q_INVOKABLE void SetShowSubchart(const QVariant& showSubchart);
  Q_INVOKABLE QVariant GetUsePercentageInPieChart() const;
  Q_INVOKABLE void SetUsePercentageInPieChart(const QVariant& usePercentageInPieChart);
  Q_INVOKABLE QVariant GetDataPointSize() const;
  /* The parameter is called showDataPoints, but the property written through this setter is
     m_DataPointSize. */
  Q_INVOKABLE void SetDataPointSize(const QVariant& showDataPoints);
  Q_INVOKABLE QVariant GetStackedData() const;
  Q_INVOKABLE void SetStackedData(const QVariant& stackedData);
  /* The limits of the visible range are four separate properties, so a new range takes two calls
     per axis. Going from 0..10 to 20..30 by setting the minimum first, a reader in between can see
     20 with the old maximum 10. */
  Q_INVOKABLE QVariant GetMinValueXView() const;
  Q_INVOKABLE void SetMinValueXView(const QVariant& minValueXView);
  Q_INVOKABLE QVariant GetMaxValueXView() const;
  Q_INVOKABLE void SetMaxValueXView(const QVariant& maxValueXView);
  Q_INVOKABLE QVariant GetMinValueYView() const;
  Q_INVOKABLE void SetMinValueYView(const QVariant& minValueYView);
  Q_INVOKABLE QVariant GetMaxValueYView() const;
  Q_INVOKABLE void SetMaxValueYView(const QVariant& maxValueYView);

  /** Stores both values without change signals (the page is loaded anew
   *  right after and reads them then). */
  void SetAppearance(bool showSubChart = true, bool usePercentageInPieChart = false);

signals:
  /* Qt allows a NOTIFY signal at most one parameter, which must have the type of the property;
     this is why these signals pass a QVariant. */
  void SignalYAxisLabelChanged(const QVariant& label);
  void SignalXAxisLabelChanged(const QVariant& label);
  void SignalLegendPositionChanged(const QVariant& legendPosition);
  void SignalShowLegendChanged(const QVariant& show);
  void SignalShowErrorBarsChanged(const QVariant& show);
  void SignalYAxisScaleChanged(const QVariant& YAxisScale);
  void SignalTitleChanged(const QVariant& title);
  void SignalThemeNameChanged(const QVariant& themeName);
  void SignalShowSubchartChanged(const QVariant& showSubchart);
  void SignalUsePercentageInPieChartChanged(const QVariant& usePercentageInPieChart);
  void SignalDataPointSizeChanged(const QVariant& showDataPoints);
  void SignalStackedDataChanged(const QVariant& stackedData);
  void SignalMinValueXViewChanged(const QVariant& minValueXView);
  void SignalMaxValueXViewChanged(const QVariant& maxValueXView);
  void SignalMinValueYViewChanged(const QVariant& minValueYView);
  void SignalMaxValueYViewChanged(const QVariant& maxValueYView);
  /** Asks the page for the plot as an SVG image; it answers with slotImageUrl. */
  void SignalImageUrl();

public slots:
  /** Saves the SVG image the page sends (a percent-encoded data URL) to a
   *  file the user chooses; a file that cannot be written is reported. */
  void slotImageUrl(const QString& datafromjs);

private:
  /* The properties go through the accessors and not straight to these fields, so assigning a field
     directly sends no change signal by itself. */
  QVariant m_xAxisLabel;
  QVariant m_yAxisLabel;
  QVariant m_chartTitle;
  QVariant m_themeName;
  /* The compiler does not enforce a bool for the switches: whatever a caller or the page wrote is
     what the variant may hold, so C++ code has to convert it on reading. */
  QVariant m_ShowLegend;
  QVariant m_ShowErrorBars;
  QVariant m_LegendPosition;
  QVariant m_ShowSubchart;
  QVariant m_YAxisScale;
  QVariant m_UsePercentageInPieChart;
  QVariant m_DataPointSize;
  QVariant m_StackedData;
  QVariant m_MinValueXView;
  QVariant m_MaxValueXView;
  QVariant m_MinValueYView;
  QVariant m_MaxValueYView;
};

#endif
