#include "QvrexMapperSettingsWidget.h"

#include "QvrexMappingJobSettings.h"

namespace
{
  const int nearestNeighbourItem = 0;
  const int linearItem = 1;
  const int interpolatorItemCount = 5;
}

QvrexMapperSettingsWidget::QvrexMapperSettingsWidget(QWidget* parent)
  : QWidget(parent), m_MaskMode(false), m_AllowSampling(true)
{
  this->setupUi(this);

  connect(m_cbLinkFactors, SIGNAL(clicked()), this, SLOT(OnLinkSampleFactorChecked()));
  connect(m_sbXFactor, SIGNAL(valueChanged(double)), this, SLOT(OnXFactorChanged(double)));
}

void QvrexMapperSettingsWidget::ConfigureJobSettings(QvrexMappingJobSettings* settings)
{
  if (settings == nullptr)
  {
    return;
  }

  settings->m_AllowUndefPixels = m_groupAllowUndefPixels->isChecked();
  settings->m_PaddingValue = m_sbPaddingValue->value();
  settings->m_AllowUnregPixels = m_groupAllowUnregPixels->isChecked();
  settings->m_ErrorValue = m_sbErrorValue->value();
  settings->m_InterpolatorLabel = m_comboInterpolator->currentText().toStdString();

  // Combo item i stands for interpolator type i + 1.
  const int index = m_comboInterpolator->currentIndex();
  if (index >= 0 && index < interpolatorItemCount)
  {
    settings->m_InterpolatorType = static_cast<vrex::ImageMappingInterpolator::Type>(index + 1);
  }
}

void QvrexMapperSettingsWidget::SetMaskMode(bool activeMask)
{
  if (activeMask != m_MaskMode)
  {
    if (activeMask)
    {
      m_comboInterpolator->setCurrentIndex(nearestNeighbourItem);
      m_sbErrorValue->setValue(0);
      m_sbPaddingValue->setValue(0);
    }
    else
    {
      m_comboInterpolator->setCurrentIndex(linearItem);
    }
  }
  m_MaskMode = activeMask;
}

void QvrexMapperSettingsWidget::AllowSampling(bool allow)
{
  m_AllowSampling = allow;
  m_groupActivateSampling->setVisible(allow);
}

void QvrexMapperSettingsWidget::OnLinkSampleFactorChecked()
{
  const bool linked = m_cbLinkFactors->isChecked();
  m_sbYFactor->setEnabled(!linked);
  m_sbZFactor->setEnabled(!linked);
  if (linked)
  {
    m_sbYFactor->setValue(m_sbXFactor->value());
    m_sbZFactor->setValue(m_sbXFactor->value());
  }
}

void QvrexMapperSettingsWidget::OnXFactorChanged(double d)
{
  if (m_cbLinkFactors->isChecked())
  {
    m_sbYFactor->setValue(d);
    m_sbZFactor->setValue(d);
  }
}
