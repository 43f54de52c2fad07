#ifndef QVREX_MAPPER_SETTINGS_WIDGET_H
#define QVREX_MAPPER_SETTINGS_WIDGET_H

#include "vrexCoregisRegistrationUIExports.h"

#include "ui_QvrexMapperSettingsWidget.h"

#include <QWidget>

class QvrexMappingJobSettings;
struct QvrexMappingSettingsControls;

/** The user's choice of how mapped images are resampled: whether pixels outside the input image
 * or outside the registration's reach are allowed and with which values they are filled, and the
 * interpolator; copied into mapping job settings on request. Also holds an optional super/sub
 * sampling group with linked factors, which the embedding view may hide. GUI thread only. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexMapperSettingsWidget : public QWidget,
                                                                   private Ui::QvrexMapperSettingsWidget
{
  Q_OBJECT

public:
  explicit QvrexMapperSettingsWidget(QWidget* parent = nullptr);

  /** Writes the pixel handling and the interpolator into the settings; a null pointer is
   * ignored. Name, geometry refinement and sampling are left alone. */
  void ConfigureJobSettings(QvrexMappingJobSettings* settings);

public Q_SLOTS:
  /** Switches between the settings for masks (nearest neighbour, padding and error value 0) and
   * for images (linear); only a change of mode touches the controls. */
  void SetMaskMode(bool activeMask);
  /** Shows or hides the sampling group. */
  void AllowSampling(bool allow);

protected Q_SLOTS:
  void OnLinkSampleFactorChecked();
  void OnXFactorChanged(double d);

protected:
  /** The form's mapping controls, for the rules the mapping forms share. */
  QvrexMappingSettingsControls Controls() const;

  bool m_MaskMode;
  bool m_AllowSampling;
};

#endif
