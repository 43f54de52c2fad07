/*
 * Keeps one histogram per data label in m_Histograms and mirrors it as a bar series in the chart
 * widget. SetHistogram fills both, and the clipboard export and the value range zoom later read
 * the stored histograms, not the chart. The widget computes no histogram itself: another bin count
 * leaves as RequestHistogramUpdate and takes effect when the owner calls SetHistogram again. Most
 * controls stay disabled until the first histogram arrives and are disabled again by Reset.
 */
#include "QvrexHistogramVisualizationWidget.h"

#include "ui_QvrexHistogramVisualizationWidget.h"

#include <QApplication>
#include <QClipboard>

#include <limits>

QvrexHistogramVisualizationWidget::QvrexHistogramVisualizationWidget(QWidget* parent)
  : QWidget(parent), m_Controls(std::make_unique<Ui_QvrexHistogramVisualizationControls>())
{
  // setupUi() creates the child widgets, so no control may be touched before it.
  m_Controls->setupUi(this);
  m_Controls->checkBoxShowSubchart->setChecked(false);
  m_Controls->spinBoxNBins->setValue(m_DefaultNBins);
  m_Controls->spinBoxNBins->setMinimum(m_MinNBins);
  m_Controls->spinBoxNBins->setMaximum(m_MaxNBins);
  m_Controls->chartWidget->SetXAxisLabel("Gray value");
  m_Controls->chartWidget->SetYAxisLabel("Frequency");
  m_Controls->chartWidget->SetShowLegend(false);
  SetGUIElementsEnabled(false);
  CreateConnections();
}

// Defined here because the header only forward declares the Ui class, and unique_ptr needs the
// complete type to delete it.
QvrexHistogramVisualizationWidget::~QvrexHistogramVisualizationWidget() = default;

// setChecked() does not emit clicked, and setValue() does not emit editingFinished, so code that
// sets these controls does not enter the slots and has to update dependent controls itself.
void QvrexHistogramVisualizationWidget::CreateConnections()
{
  connect(m_Controls->buttonCopyHistogramToClipboard, &QPushButton::clicked, this,
          &QvrexHistogramVisualizationWidget::OnClipboardButtonClicked);
  connect(m_Controls->checkBoxUseDefaultNBins, &QCheckBox::clicked, this,
          &QvrexHistogramVisualizationWidget::OnDefaultNBinsCheckBoxChanged);
  connect(m_Controls->spinBoxNBins, &QSpinBox::editingFinished, this,
          &QvrexHistogramVisualizationWidget::OnNBinsSpinBoxValueChanged);
  connect(m_Controls->checkBoxShowSubchart, &QCheckBox::clicked, this,
          &QvrexHistogramVisualizationWidget::OnShowSubchartCheckBoxChanged);
  connect(m_Controls->checkBoxViewMinMax, &QCheckBox::clicked, this,
          &QvrexHistogramVisualizationWidget::OnViewMinMaxCheckBoxChanged);
  connect(m_Controls->doubleSpinBoxMaxValue, &QDoubleSpinBox::editingFinished, this,
          &QvrexHistogramVisualizationWidget::OnMaxValueSpinBoxValueChanged);
  connect(m_Controls->doubleSpinBoxMinValue, &QDoubleSpinBox::editingFinished, this,
          &QvrexHistogramVisualizationWidget::OnMinValueSpinBoxValueChanged);
}

void QvrexHistogramVisualizationWidget::SetHistogram(const HistogramType* histogram, const std::string& dataLabel)
{
  if (histogram == nullptr)
    return;
  // Read before the map changes, so that the check at the end can tell the first histogram from
  // later ones.
  const bool hadHistograms = !m_Histograms.empty();
  if (m_Histograms.count(dataLabel) == 0)
  {
    m_Histograms[dataLabel] = histogram;
    m_Controls->chartWidget->AddData2D(ConvertHistogramToPairList(histogram), dataLabel,
                                       QvrexChartWidget::ChartType::bar);
    m_Controls->chartWidget->SetChartType(dataLabel, QvrexChartWidget::ChartType::bar);
  }
  else
  {
    m_Histograms[dataLabel] = histogram;
    m_Controls->chartWidget->UpdateData2D(ConvertHistogramToPairList(histogram), dataLabel);
  }
  // True only for the first histogram (false != true). A further label or a replacement gives true
  // != true, so the chart is not shown anew and the controls keep their state.
  if (hadHistograms != !m_Histograms.empty())
  {
    m_Controls->chartWidget->Show(m_Controls->checkBoxShowSubchart->isChecked());
    SetGUIElementsEnabled(!m_Histograms.empty());
  }
}

void QvrexHistogramVisualizationWidget::Reset()
{
  m_Controls->chartWidget->Clear();
  // With the map empty, the next SetHistogram counts as the first one again, which shows the chart
  // and enables the controls.
  m_Histograms.clear();
  SetGUIElementsEnabled(false);
}

void QvrexHistogramVisualizationWidget::ResetDefault()
{
  m_Controls->checkBoxUseDefaultNBins->setChecked(true);
  // Done directly, because setChecked() above does not run OnDefaultNBinsCheckBoxChanged.
  m_Controls->spinBoxNBins->setEnabled(false);
  m_Controls->spinBoxNBins->setValue(m_DefaultNBins);
  m_Controls->checkBoxShowSubchart->setChecked(false);
}

int QvrexHistogramVisualizationWidget::GetBins()
{
  return m_Controls->spinBoxNBins->value();
}

void QvrexHistogramVisualizationWidget::SetTheme(QvrexChartWidget::ColorTheme style)
{
  m_Controls->chartWidget->SetTheme(style);
}

void QvrexHistogramVisualizationWidget::SetGUIElementsEnabled(bool enabled)
{
  setEnabled(enabled);
  m_Controls->tabWidgetPlot->setEnabled(enabled);
  m_Controls->checkBoxShowSubchart->setEnabled(enabled);
  m_Controls->checkBoxUseDefaultNBins->setEnabled(enabled);
  // The spin boxes follow their check boxes, not the argument. While the whole widget is disabled
  // they are inert anyway, since Qt disables the children of a disabled widget; once it is
  // enabled, this flag decides.
  m_Controls->spinBoxNBins->setEnabled(!m_Controls->checkBoxUseDefaultNBins->isChecked());
  m_Controls->buttonCopyHistogramToClipboard->setEnabled(enabled);
  m_Controls->checkBoxViewMinMax->setEnabled(enabled);
  const bool zoom = m_Controls->checkBoxViewMinMax->isChecked();
  m_Controls->doubleSpinBoxMaxValue->setEnabled(zoom);
  m_Controls->doubleSpinBoxMinValue->setEnabled(zoom);
}

QvrexChartWidget::DataType QvrexHistogramVisualizationWidget::ConvertHistogramToPairList(
  const HistogramType* histogram) const
{
  // The map sorts by measurement, and emplace leaves an existing key alone: bins (1.0, 5) and
  // (1.0, 7) give the single pair (1.0, 5). A null histogram gives an empty list.
  std::map<double, double> byMeasurement;
  if (histogram != nullptr)
  {
    for (unsigned int bin = 0; bin < histogram->GetSize(0); ++bin)
    {
      const auto measurement = histogram->GetMeasurementVector(bin);
      byMeasurement.emplace(measurement[0], static_cast<double>(histogram->GetFrequency(bin)));
    }
  }
  return QvrexChartWidget::DataType(byMeasurement.begin(), byMeasurement.end());
}

void QvrexHistogramVisualizationWidget::OnClipboardButtonClicked()
{
  // Leaves the present clipboard content alone when there is nothing to copy.
  if (m_Histograms.empty())
    return;
  QString clipboard;
  for (const auto& [label, histogram] : m_Histograms)
  {
    clipboard += QString::fromStdString(label) + QStringLiteral("Measurement \t Frequency\n");
    // Walks the bins themselves instead of the chart's pair list, so bins sharing a measurement
    // get a line each.
    for (auto bin = histogram->Begin(); bin != histogram->End(); ++bin)
    {
      // %L1 writes the number in the notation of the default locale with two decimals: 1234.5
      // becomes 1,234.50 in US English and 1.234,50 in German.
      clipboard += QStringLiteral("%L1 \t %L2\n")
                     .arg(bin.GetMeasurementVector()[0], 0, 'f', 2)
                     .arg(static_cast<qulonglong>(bin.GetFrequency()));
    }
    clipboard += QStringLiteral("\n\n");
  }
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setText(clipboard, QClipboard::Clipboard);
}

void QvrexHistogramVisualizationWidget::OnDefaultNBinsCheckBoxChanged()
{
  // Unchecking only unlocks the spin box; a request follows when the user has finished editing it.
  if (!m_Controls->checkBoxUseDefaultNBins->isChecked())
  {
    m_Controls->spinBoxNBins->setEnabled(true);
    return;
  }
  m_Controls->spinBoxNBins->setEnabled(false);
  // Asks for new histograms only if the count really changes: going from 250 back to 100 emits one
  // request with 100, while 100 stays silent.
  if (m_Controls->spinBoxNBins->value() != m_DefaultNBins)
  {
    m_Controls->spinBoxNBins->setValue(m_DefaultNBins);
    emit RequestHistogramUpdate(static_cast<unsigned int>(m_DefaultNBins));
  }
}

void QvrexHistogramVisualizationWidget::OnNBinsSpinBoxValueChanged()
{
  // The constructor limits the box to 10 to 10000, so the cast to unsigned cannot meet a negative
  // value.
  emit RequestHistogramUpdate(static_cast<unsigned int>(m_Controls->spinBoxNBins->value()));
}

void QvrexHistogramVisualizationWidget::OnShowSubchartCheckBoxChanged()
{
  m_Controls->chartWidget->Show(m_Controls->checkBoxShowSubchart->isChecked());
}

void QvrexHistogramVisualizationWidget::OnViewMinMaxCheckBoxChanged()
{
  // Inverted start values, so the first bin replaces both. lowest() is needed because min() is the
  // smallest positive double and would win over an all-negative range. Histograms covering 0 to
  // 100 and -50 to 80 give -50 to 100.
  double minimum = std::numeric_limits<double>::max();
  double maximum = std::numeric_limits<double>::lowest();
  for (const auto& entry : m_Histograms)
  {
    const HistogramType* histogram = entry.second;
    const unsigned int bins = histogram->GetSize(0);
    // For an empty histogram the unsigned bins - 1 below would wrap around to a huge index.
    if (bins == 0)
      continue;
    minimum = std::min(minimum, histogram->GetBinMin(0, 0));
    maximum = std::max(maximum, histogram->GetBinMax(0, bins - 1));
  }
  // Switching on only prepares the two spin boxes; the chart gets a range when the user finishes
  // editing one of them.
  if (m_Controls->checkBoxViewMinMax->isChecked())
  {
    // The limit moves before the value, because a spin box clamps setValue() to its current range.
    m_Controls->doubleSpinBoxMinValue->setMinimum(minimum);
    m_Controls->doubleSpinBoxMinValue->setValue(minimum);
    m_Controls->doubleSpinBoxMaxValue->setMaximum(maximum);
    m_Controls->doubleSpinBoxMaxValue->setValue(maximum);
    m_Controls->doubleSpinBoxMaxValue->setEnabled(true);
    m_Controls->doubleSpinBoxMinValue->setEnabled(true);
  }
  else
  {
    m_Controls->doubleSpinBoxMaxValue->setEnabled(false);
    m_Controls->doubleSpinBoxMinValue->setEnabled(false);
    m_Controls->chartWidget->Reload();
  }
}

void QvrexHistogramVisualizationWidget::OnMaxValueSpinBoxValueChanged()
{
  // Keeps the ends at least 1 apart: a maximum of 200 limits the minimum box to 199. Qt lowers a
  // larger value at once, so ShowZoomRange, called afterwards, reads the adjusted one.
  m_Controls->doubleSpinBoxMinValue->setMaximum(m_Controls->doubleSpinBoxMaxValue->value() - 1);
  ShowZoomRange();
}

void QvrexHistogramVisualizationWidget::OnMinValueSpinBoxValueChanged()
{
  // The mirror rule: a minimum of 50 keeps the maximum box at 51 or above.
  m_Controls->doubleSpinBoxMaxValue->setMinimum(m_Controls->doubleSpinBoxMinValue->value() + 1);
  ShowZoomRange();
}

void QvrexHistogramVisualizationWidget::ShowZoomRange()
{
  m_Controls->chartWidget->SetMinMaxValueXView(m_Controls->doubleSpinBoxMinValue->value(),
                                               m_Controls->doubleSpinBoxMaxValue->value());
  m_Controls->chartWidget->Show(false);
}
