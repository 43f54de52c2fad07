#ifndef QVREX_MAPPING_SETTINGS_CONTROLS_H
#define QVREX_MAPPING_SETTINGS_CONTROLS_H

#include "QvrexMappingJobSettings.h"
#include "vrexCoregisRegistrationUIExports.h"

#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;

/** The controls that set up one mapping, as the data mapper view's form and the mapper settings
 * widget both show them: the padding and error groups with their values, the interpolator choice
 * (in the order nearest neighbour, linear, B-spline of order 3, windowed sinc with Hamming, with
 * Welch window), the result name and the three super/sub-sampling factors with their link. The
 * functions hold the rules both share. Not owned; GUI thread only. */
struct VREXCOREGISREGISTRATIONUI_EXPORT QvrexMappingSettingsControls
{
  QGroupBox* allowUndefPixels = nullptr;
  QGroupBox* allowUnregPixels = nullptr;
  QComboBox* interpolator = nullptr;
  QDoubleSpinBox* xFactor = nullptr;
  QDoubleSpinBox* yFactor = nullptr;
  QDoubleSpinBox* zFactor = nullptr;

  /** The factors start at 1 and stay above 0 (0.01 at least): a factor of 0 would divide the
   * spacing by 0. */
  void PrepareFactors() const;
  /** y and z are editable exactly when the factors are not linked; linked, they take x. */
  void LinkFactors(bool linked) const;
  /** With linked factors y and z follow a new x value. */
  void FollowXFactor(bool linked, double x) const;
  /** Empty when the three factors are positive finite numbers, else the reason. */
  QString CheckFactors() const;

  /** The interpolator of a choice index (0 to 4 give types 1 to 5); other indices keep the
   * fallback. */
  static vrex::ImageMappingInterpolator::Type InterpolatorOfIndex(int index,
                                                                vrex::ImageMappingInterpolator::Type fallback);
  /** The settings the controls show, with the result name, the padding and error values and the
   * current interpolator (type and its label). Refinement is the caller's. */
  void ReadSettings(QvrexMappingJobSettings& settings, const QString& resultName, double paddingValue,
                    double errorValue) const;
};

#endif
