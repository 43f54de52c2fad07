/*
 * Logic for the controls that set up a mapping: it prepares, links and checks the three sampling
 * factors and copies the choices into a QvrexMappingJobSettings. It works on plain pointers to
 * widgets and does not test them for null, so those a method uses must be set first.
 */
#include "QvrexMappingSettingsControls.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>

#include <cmath>

void QvrexMappingSettingsControls::PrepareFactors() const
{
  for (QDoubleSpinBox* box : { xFactor, yFactor, zFactor })
  {
    // A spin box starts at 0 by default, a factor that CheckFactors refuses.
    box->setMinimum(0.01);
    box->setValue(1.0);
  }
}

void QvrexMappingSettingsControls::LinkFactors(bool linked) const
{
  // While linked, y and z are locked and take x at once; after unlinking they keep their last
  // values.
  yFactor->setEnabled(!linked);
  zFactor->setEnabled(!linked);
  if (linked)
    FollowXFactor(true, xFactor->value());
}

void QvrexMappingSettingsControls::FollowXFactor(bool linked, double x) const
{
  if (!linked)
    return;
  yFactor->setValue(x);
  zFactor->setValue(x);
}

QString QvrexMappingSettingsControls::CheckFactors() const
{
  const char* axes[] = { "x", "y", "z" };
  const QDoubleSpinBox* boxes[] = { xFactor, yFactor, zFactor };
  for (int axis = 0; axis < 3; ++axis)
  {
    const double factor = boxes[axis]->value();
    // The isfinite test is needed for NaN, for which "factor <= 0.0" is false. The first bad axis
    // ends the check; an empty string means that all three passed.
    if (!std::isfinite(factor) || factor <= 0.0)
      return QString("Cannot map with super/sub sampling. The %1 sampling factor must be greater than 0 (is %2).")
        .arg(axes[axis])
        .arg(factor);
  }
  return QString();
}

vrex::ImageMappingInterpolator::Type QvrexMappingSettingsControls::InterpolatorOfIndex(
  int index, vrex::ImageMappingInterpolator::Type fallback)
{
  // Items 0 to 4 stand for the enum values 1 to 5, so item 1 gives 2. An empty selection (-1)
  // gives the fallback, which ReadSettings fills with the type already in the settings.
  if (index < 0 || index > 4)
    return fallback;
  return static_cast<vrex::ImageMappingInterpolator::Type>(index + 1);
}

void QvrexMappingSettingsControls::ReadSettings(QvrexMappingJobSettings& settings, const QString& resultName,
                                                double paddingValue, double errorValue) const
{
  settings.m_MappedName = resultName.toStdString();
  settings.m_AllowUndefPixels = allowUndefPixels->isChecked();
  settings.m_PaddingValue = paddingValue;
  settings.m_AllowUnregPixels = allowUnregPixels->isChecked();
  settings.m_ErrorValue = errorValue;
  settings.m_InterpolatorLabel = interpolator->currentText().toStdString();
  settings.m_InterpolatorType = InterpolatorOfIndex(interpolator->currentIndex(), settings.m_InterpolatorType);
}
