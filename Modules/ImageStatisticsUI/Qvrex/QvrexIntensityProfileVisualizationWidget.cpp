/*
 * Feeds a profile's samples to a chart as a labelled line series and keeps a copy of them for the
 * clipboard. SetIntensityProfile() converts, stores, draws and then enables the panel; Reset()
 * empties and disables it. SetTheme() only stores the theme and clears a flag. The slot for the
 * chart's page load hands the theme over and, once per SetTheme() call, runs the chart's own
 * page-loaded step again.
 */
#include "QvrexIntensityProfileVisualizationWidget.h"

#include "ui_QvrexIntensityProfileVisualizationWidget.h"

#include <QApplication>
#include <QClipboard>

QvrexIntensityProfileVisualizationWidget::QvrexIntensityProfileVisualizationWidget(QWidget* parent)
  : QWidget(parent), m_Controls(std::make_unique<Ui_QvrexIntensityProfileControls>())
{
  m_Controls->setupUi(this);
  m_Controls->checkBoxShowSubchart->setChecked(false);
  connect(m_Controls->checkBoxShowSubchart, &QCheckBox::clicked, this,
          &QvrexIntensityProfileVisualizationWidget::OnShowSubchartCheckBoxChanged);
  connect(m_Controls->buttonCopyToClipboard, &QPushButton::clicked, this,
          &QvrexIntensityProfileVisualizationWidget::OnClipboardButtonClicked);
  connect(m_Controls->chartWidget, &QvrexChartWidget::PageSuccessfullyLoaded, this,
          &QvrexIntensityProfileVisualizationWidget::OnPageSuccessfullyLoaded);
}

QvrexIntensityProfileVisualizationWidget::~QvrexIntensityProfileVisualizationWidget() = default;

void QvrexIntensityProfileVisualizationWidget::SetIntensityProfile(const IntensityProfileType* intensityProfile,
                                                                   const std::string& dataLabel)
{
  if (intensityProfile == nullptr)
    return;
  // Replaces the previous profile's values, so the clipboard gets the latest profile even when the
  // chart shows several series. An empty profile returns below, leaving chart and controls as they
  // were and the copy button without effect.
  m_IntensityProfileList = ConvertIntensityProfileToVector(intensityProfile);
  if (m_IntensityProfileList.empty())
    return;
  m_Controls->chartWidget->AddData1D(m_IntensityProfileList, dataLabel, QvrexChartWidget::ChartType::bar);
  m_Controls->chartWidget->SetChartType(dataLabel, QvrexChartWidget::ChartType::line);
  m_Controls->chartWidget->SetXAxisLabel("Distance");
  m_Controls->chartWidget->SetYAxisLabel("Intensity");
  m_Controls->chartWidget->SetShowLegend(false);
  m_Controls->chartWidget->Show(m_Controls->checkBoxShowSubchart->isChecked());
  SetGUIElementsEnabled(true);
}

void QvrexIntensityProfileVisualizationWidget::Reset()
{
  m_Controls->chartWidget->Clear();
  SetGUIElementsEnabled(false);
  m_IntensityProfileList.clear();
}

void QvrexIntensityProfileVisualizationWidget::SetTheme(QvrexChartWidget::ColorTheme style)
{
  m_ChartStyle = style;
  m_ThemeApplied = false;
}

// Qt does not re-enable an explicitly disabled child along with its parent, so each control
// switched off here must also be switched on here.
void QvrexIntensityProfileVisualizationWidget::SetGUIElementsEnabled(bool enabled)
{
  setEnabled(enabled);
  m_Controls->groupBoxIntensityProfile->setEnabled(enabled);
  m_Controls->groupBoxPlot->setEnabled(enabled);
  m_Controls->buttonCopyToClipboard->setEnabled(enabled);
  m_Controls->checkBoxShowSubchart->setEnabled(enabled);
  m_Controls->chartWidget->setEnabled(enabled);
}

std::vector<double> QvrexIntensityProfileVisualizationWidget::ConvertIntensityProfileToVector(
  const IntensityProfileType* intensityProfile) const
{
  return vrex::CreateVectorFromIntensityProfile(intensityProfile);
}

void QvrexIntensityProfileVisualizationWidget::OnClipboardButtonClicked()
{
  if (m_IntensityProfileList.empty())
    return;
  QApplication::clipboard()->clear();
  QString clipboard = QStringLiteral("Pixel \t Intensity\n");
  // The first column is the sample's position counted from 0, not a distance. In an English locale
  // the samples 1.5 and 1234 are written as 1.500000 and 1,234.000000: %L groups the digits and
  // precision -1 means six decimals.
  for (std::size_t i = 0; i < m_IntensityProfileList.size(); ++i)
  {
    clipboard += QStringLiteral("%L1 \t %L2\n")
                   .arg(static_cast<qulonglong>(i))
                   .arg(m_IntensityProfileList[i], 0, 'f', -1);
  }
  QApplication::clipboard()->setText(clipboard, QClipboard::Clipboard);
}

void QvrexIntensityProfileVisualizationWidget::OnShowSubchartCheckBoxChanged()
{
  m_Controls->chartWidget->Show(m_Controls->checkBoxShowSubchart->isChecked());
}

void QvrexIntensityProfileVisualizationWidget::OnPageSuccessfullyLoaded()
{
  m_Controls->chartWidget->SetTheme(m_ChartStyle);
  // The chart drew this page with the theme it had before; a new theme is
  // drawn with the page that brought it to the chart, not one load later.
  if (!m_ThemeApplied)
  {
    // Set before the call below: should that call make the chart report a loaded page again, this
    // slot runs once more and must not repeat it.
    m_ThemeApplied = true;
    m_Controls->chartWidget->OnPageSuccessfullyLoaded();
  }
}
