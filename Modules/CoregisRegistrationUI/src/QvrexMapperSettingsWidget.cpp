/*
 * Panel with the options of a mapping. It leaves reading the options and linking the sampling
 * factors to a QvrexMappingSettingsControls, which Controls() builds anew for each call from the
 * panel's own widgets.
 */
#include "QvrexMapperSettingsWidget.h"

#include "QvrexMappingJobSettings.h"
#include "QvrexMappingSettingsControls.h"

#include <string>

namespace
{
  // Positions in the interpolator combo box; they must follow the order of its items in the form.
  const int nearestNeighbourItem = 0;
  const int linearItem = 1;
}

QvrexMapperSettingsWidget::QvrexMapperSettingsWidget(QWidget* parent)
  : QWidget(parent), m_MaskMode(false), m_AllowSampling(true)
{
  this->setupUi(this);

  // clicked() fires on user action but not on setChecked(), so checking the box from code does not
  // link the factors.
  connect(m_cbLinkFactors, SIGNAL(clicked()), this, SLOT(OnLinkSampleFactorChecked()));
  connect(m_sbXFactor, SIGNAL(valueChanged(double)), this, SLOT(OnXFactorChanged(double)));
}

void QvrexMapperSettingsWidget::ConfigureJobSettings(QvrexMappingJobSettings* settings)
{
  if (settings == nullptr)
  {
    return;
  }

  // The result name is the caller's: kept byte for byte.
  const std::string mappedName = settings->m_MappedName;
  // ReadSettings overwrites m_MappedName with the empty name passed here, hence the copy taken
  // before and restored after.
  this->Controls().ReadSettings(*settings, QString(), m_sbPaddingValue->value(), m_sbErrorValue->value());
  settings->m_MappedName = mappedName;
}

void QvrexMapperSettingsWidget::SetMaskMode(bool activeMask)
{
  // Presets are applied only on a change of mode, so repeating a call keeps what the user has
  // chosen since. Leaving mask mode restores linear interpolation, but the error and padding
  // values stay as they are.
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
  this->Controls().LinkFactors(m_cbLinkFactors->isChecked());
}

void QvrexMapperSettingsWidget::OnXFactorChanged(double d)
{
  this->Controls().FollowXFactor(m_cbLinkFactors->isChecked(), d);
}

QvrexMappingSettingsControls QvrexMapperSettingsWidget::Controls() const
{
  QvrexMappingSettingsControls controls;
  controls.allowUndefPixels = m_groupAllowUndefPixels;
  controls.allowUnregPixels = m_groupAllowUnregPixels;
  controls.interpolator = m_comboInterpolator;
  controls.xFactor = m_sbXFactor;
  controls.yFactor = m_sbYFactor;
  controls.zFactor = m_sbZFactor;
  return controls;
}
