#ifndef QVREXHISTOGRAMVISUALIZATIONWIDGET_H
#define QVREXHISTOGRAMVISUALIZATIONWIDGET_H

#include "vrexImageStatisticsUIExports.h"

#include <QvrexChartWidget.h>

#include <vrexImageStatisticsContainer.h>

#include <QWidget>

#include <map>
#include <memory>
#include <string>

class Ui_QvrexHistogramVisualizationControls;

// Draws histograms as bar series of a chart, one series per data label, and
// lets the user show the sub-chart, zoom to a value range, ask for another
// bin count (RequestHistogramUpdate: the owner recomputes and hands the new
// histograms back through SetHistogram) and copy the histograms as text.
// GUI thread only.
class VREXIMAGESTATISTICSUI_EXPORT QvrexHistogramVisualizationWidget : public QWidget
{
  Q_OBJECT

public:
  using HistogramType = vrex::ImageStatisticsContainer::HistogramType;

  explicit QvrexHistogramVisualizationWidget(QWidget* parent = nullptr);
  ~QvrexHistogramVisualizationWidget() override;

  // Stores the histogram of that label (a new series) or replaces it (the
  // series' data); a null histogram is ignored.
  void SetHistogram(const HistogramType* histogram, const std::string& dataLabel);
  // Clears the chart, forgets the histograms and disables the controls.
  void Reset();
  // The default bin settings again; emits nothing, keeps the chart.
  void ResetDefault();
  int GetBins();
  // Passed on to the chart at once.
  void SetTheme(QvrexChartWidget::ColorTheme style);

  // The chart data of a histogram: (measurement of the bin, frequency) in
  // ascending measurement; a repeated measurement keeps its first frequency.
  QvrexChartWidget::DataType ConvertHistogramToPairList(const HistogramType* histogram) const;

signals:
  void RequestHistogramUpdate(unsigned int nBins);

protected:
  void SetGUIElementsEnabled(bool enabled);

private slots:
  void OnClipboardButtonClicked();
  void OnDefaultNBinsCheckBoxChanged();
  void OnNBinsSpinBoxValueChanged();
  void OnShowSubchartCheckBoxChanged();
  void OnViewMinMaxCheckBoxChanged();
  void OnMaxValueSpinBoxValueChanged();
  void OnMinValueSpinBoxValueChanged();

private:
  void CreateConnections();
  void ShowZoomRange();

  std::unique_ptr<Ui_QvrexHistogramVisualizationControls> m_Controls;
  int m_DefaultNBins = 100;
  int m_MinNBins = 10;
  int m_MaxNBins = 10000;
  std::map<std::string, HistogramType::ConstPointer> m_Histograms;
};

#endif
