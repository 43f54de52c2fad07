#ifndef QVREXINTENSITYPROFILEVISUALIZATIONWIDGET_H
#define QVREXINTENSITYPROFILEVISUALIZATIONWIDGET_H

#include "vrexImageStatisticsUIExports.h"

#include <QvrexChartWidget.h>

#include <vrexIntensityProfile.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class Ui_QvrexIntensityProfileControls;

// Draws an intensity profile as a line series of a chart and copies its
// values as text. Each non-empty profile adds a series; Reset removes them
// and disables the panel. The colour theme is applied whenever the chart's
// page has loaded. GUI thread only.
class VREXIMAGESTATISTICSUI_EXPORT QvrexIntensityProfileVisualizationWidget : public QWidget
{
  Q_OBJECT

public:
  using IntensityProfileType = vrex::IntensityProfile;

  explicit QvrexIntensityProfileVisualizationWidget(QWidget* parent = nullptr);
  ~QvrexIntensityProfileVisualizationWidget() override;

  // A null profile is ignored; an empty one only empties the stored values.
  void SetIntensityProfile(const IntensityProfileType* intensityProfile, const std::string& dataLabel);
  void Reset();
  // Applied at the next load of the chart's page.
  void SetTheme(QvrexChartWidget::ColorTheme style);

  // The profile's samples in order; empty for a null profile.
  std::vector<double> ConvertIntensityProfileToVector(const IntensityProfileType* intensityProfile) const;

protected:
  void SetGUIElementsEnabled(bool enabled);

private slots:
  void OnClipboardButtonClicked();
  void OnShowSubchartCheckBoxChanged();
  void OnPageSuccessfullyLoaded();

private:
  std::unique_ptr<Ui_QvrexIntensityProfileControls> m_Controls;
  QvrexChartWidget::ColorTheme m_ChartStyle = QvrexChartWidget::ColorTheme::dark;
  std::vector<double> m_IntensityProfileList;
  // Whether the stored theme has been drawn on a loaded page.
  bool m_ThemeApplied = true;
};

#endif
