/*
 * Holds the chart-wide options, such as axis labels, title, theme, legend, scale and view limits,
 * as QVariant values that the chart page reads through the web channel. Each single-option setter
 * stores its value and then emits the matching change signal, while SetAppearance writes two
 * options silently just before a page load. Data also flows back: slotImageUrl receives the plot
 * as text from the page, asks for a file name and writes the SVG.
 */
#include "QvrexChartData.h"

#include "vrexPseudoLogStream.h"

#include <QByteArray>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

// The options not listed here, among them the view limits, the labels and the title, get no value
// from this constructor.
QvrexChartData::QvrexChartData()
  : m_themeName(QStringLiteral("dark")),
    m_ShowLegend(true),
    m_LegendPosition(QStringLiteral("topRight")),
    m_ShowSubchart(true),
    m_YAxisScale(QStringLiteral("")),
    m_DataPointSize(0),
    m_StackedData(false)
{
}

QVariant QvrexChartData::GetXAxisLabel() const
{
  return m_xAxisLabel;
}

// The setters follow one pattern: store first, then emit, so that a slot reading the option back
// already gets the new value. The signal goes out even when the value is unchanged.
void QvrexChartData::SetXAxisLabel(const QVariant& label)
{
  m_xAxisLabel = label;
  emit SignalXAxisLabelChanged(label);
}

QVariant QvrexChartData::GetYAxisLabel() const
{
  return m_yAxisLabel;
}

void QvrexChartData::SetYAxisLabel(const QVariant& label)
{
  m_yAxisLabel = label;
  emit SignalYAxisLabelChanged(label);
}

QVariant QvrexChartData::GetTitle() const
{
  return m_chartTitle;
}

void QvrexChartData::SetTitle(const QVariant& title)
{
  m_chartTitle = title;
  emit SignalTitleChanged(title);
}

QVariant QvrexChartData::GetThemeName() const
{
  return m_themeName;
}

void QvrexChartData::SetThemeName(const QVariant& themeName)
{
  m_themeName = themeName;
  emit SignalThemeNameChanged(themeName);
}

QVariant QvrexChartData::GetLegendPosition() const
{
  return m_LegendPosition;
}

void QvrexChartData::SetLegendPosition(const QVariant& legendPosition)
{
  m_LegendPosition = legendPosition;
  emit SignalLegendPositionChanged(legendPosition);
}

QVariant QvrexChartData::GetShowLegend() const
{
  return m_ShowLegend;
}

void QvrexChartData::SetShowLegend(const QVariant& show)
{
  m_ShowLegend = show;
  emit SignalShowLegendChanged(show);
}

QVariant QvrexChartData::GetShowErrorBars() const
{
  return m_ShowErrorBars;
}

void QvrexChartData::SetShowErrorBars(const QVariant& show)
{
  m_ShowErrorBars = show;
  emit SignalShowErrorBarsChanged(show);
}

QVariant QvrexChartData::GetYAxisScale() const
{
  return m_YAxisScale;
}

void QvrexChartData::SetYAxisScale(const QVariant& YAxisScale)
{
  m_YAxisScale = YAxisScale;
  emit SignalYAxisScaleChanged(YAxisScale);
}

QVariant QvrexChartData::GetShowSubchart() const
{
  return m_ShowSubchart;
}

void QvrexChartData::SetShowSubchart(const QVariant& showSubchart)
{
  m_ShowSubchart = showSubchart;
  emit SignalShowSubchartChanged(showSubchart);
}

QVariant QvrexChartData::GetUsePercentageInPieChart() const
{
  return m_UsePercentageInPieChart;
}

void QvrexChartData::SetUsePercentageInPieChart(const QVariant& usePercentageInPieChart)
{
  m_UsePercentageInPieChart = usePercentageInPieChart;
  emit SignalUsePercentageInPieChartChanged(usePercentageInPieChart);
}

QVariant QvrexChartData::GetDataPointSize() const
{
  return m_DataPointSize;
}

// Takes the point size itself, not a switch: SetShowDataPoints in the widget passes 6.5 for shown
// and 0 for hidden points.
void QvrexChartData::SetDataPointSize(const QVariant& showDataPoints)
{
  m_DataPointSize = showDataPoints;
  emit SignalDataPointSizeChanged(showDataPoints);
}

QVariant QvrexChartData::GetStackedData() const
{
  return m_StackedData;
}

void QvrexChartData::SetStackedData(const QVariant& stackedData)
{
  m_StackedData = stackedData;
  emit SignalStackedDataChanged(stackedData);
}

QVariant QvrexChartData::GetMinValueXView() const
{
  return m_MinValueXView;
}

void QvrexChartData::SetMinValueXView(const QVariant& minValueXView)
{
  m_MinValueXView = minValueXView;
  emit SignalMinValueXViewChanged(minValueXView);
}

QVariant QvrexChartData::GetMaxValueXView() const
{
  return m_MaxValueXView;
}

void QvrexChartData::SetMaxValueXView(const QVariant& maxValueXView)
{
  m_MaxValueXView = maxValueXView;
  emit SignalMaxValueXViewChanged(maxValueXView);
}

QVariant QvrexChartData::GetMinValueYView() const
{
  return m_MinValueYView;
}

void QvrexChartData::SetMinValueYView(const QVariant& minValueYView)
{
  m_MinValueYView = minValueYView;
  emit SignalMinValueYViewChanged(minValueYView);
}

QVariant QvrexChartData::GetMaxValueYView() const
{
  return m_MaxValueYView;
}

void QvrexChartData::SetMaxValueYView(const QVariant& maxValueYView)
{
  m_MaxValueYView = maxValueYView;
  emit SignalMaxValueYViewChanged(maxValueYView);
}

// Emits no signal, so a page already connected is not told. Show calls it right before loading the
// chart page, which gets the values when it connects anew.
void QvrexChartData::SetAppearance(bool showSubChart, bool usePercentageInPieChart)
{
  m_ShowSubchart = showSubChart;
  m_UsePercentageInPieChart = usePercentageInPieChart;
}

void QvrexChartData::slotImageUrl(const QString& datafromjs)
{
  // The payload is percent-encoded, so it is plain ASCII and toLatin1 loses nothing: "%3Csvg%3E"
  // becomes "<svg>".
  QByteArray svg = QByteArray::fromPercentEncoding(datafromjs.toLatin1());
  const QString fileName = QFileDialog::getSaveFileName(
    nullptr, tr("Save Plot"), QStringLiteral("my_plot.svg"), tr("Scalable Vector Graphics (*.svg)"));
  // An empty name means that the dialog was cancelled; nothing is written.
  if (fileName.isEmpty())
    return;

  static const QByteArray prefix("data:image/svg+xml,");
  // Searched after decoding, in the plain text. "data:image/svg+xml,<svg>" is cut to "<svg>"; text
  // without this exact prefix is saved as it is.
  const int prefixPosition = svg.indexOf(prefix);
  if (prefixPosition >= 0)
    svg.remove(prefixPosition, prefix.size());

  // Written beside the target and renamed over it at commit, so that a
  // failed write neither leaves a partial file nor destroys an earlier one.
  QSaveFile file(fileName);
  // The chain stops at the first failure, so commit runs only after a complete write; a short
  // write counts as a failure too.
  const bool saved = file.open(QIODevice::WriteOnly) && file.write(svg) == svg.size() && file.commit();
  if (!saved)
  {
    // Read before cancelWriting, which replaces the error text of an open file with its own.
    const QString reason = file.errorString();
    file.cancelWriting();
    VREX_ERROR << "Cannot save the plot to " << fileName.toStdString() << ": " << reason.toStdString();
    QMessageBox::warning(nullptr, tr("Save Plot"),
                         tr("The plot could not be saved to %1: %2").arg(fileName, reason));
  }
}
