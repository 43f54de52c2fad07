#ifndef QVREXFREEISODOSELEVELWIDGET_H
#define QVREXFREEISODOSELEVELWIDGET_H

#include "QvrexRTUIMetaTypes.h"
#include "vrexRTUIExports.h"

#include "ui_QvrexFreeIsoDoseLevelWidget.h"

#include <QColor>
#include <QWidget>

/**
 * Editor of one iso-dose level: its colour (colour button), its dose as a
 * slider position (0 to 150 %), as a percentage and as Gy of the reference
 * dose, and whether its iso line is shown. The widget shares the level it is
 * given and writes every change straight into it; the controls it writes
 * itself do not feed back into the level. GUI thread only.
 */
class VREXRTUI_EXPORT QvrexFreeIsoDoseLevelWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QvrexFreeIsoDoseLevelWidget(QWidget* parent = nullptr);
  ~QvrexFreeIsoDoseLevelWidget() override;

  /** Gy. */
  double getReferenceDose() const;
  vrex::IsoDoseLevel* getIsoDoseLevel() const;

Q_SIGNALS:
  /** The level's dose was set (also to the value it had, when the widget refreshes). */
  void ValueChanged(vrex::IsoDoseLevel* level, vrex::DoseValueRel oldValue);
  void ColorChanged(vrex::IsoDoseLevel* level);
  void VisualizationStyleChanged(vrex::IsoDoseLevel* level);

public Q_SLOTS:
  /** Gy; refreshes the controls when it differs from the current one. A dose
   *  of 0 or below (or not a number) throws vrex::Exception and changes nothing. */
  void setReferenceDose(double newReferenceDose);
  /** Shares the level and shows it; the current level changes nothing, null
   *  throws vrex::Exception and changes nothing. */
  void setIsoDoseLevel(vrex::IsoDoseLevel* level);

  void OnRelValueChanged(double newValue);
  void OnAbsValueChanged(double newValue);
  void OnSliderChanged(int newValue);
  void OnVisibleClicked(bool checked);
  void OnColorChanged(QColor color);

protected:
  /** Stores the relative dose in the level, writes it into the three dose
   *  controls and emits ValueChanged with the level's previous dose. */
  void updateValue(vrex::DoseValueRel newValue);
  /** Shows the level's dose (emitting ValueChanged), iso-line flag and colour.
   *  Hides QWidget::update() for callers of this class; the controls repaint
   *  themselves when their values change. */
  void update();

  Ui::QvrexFreeIsoDoseLevelWidget m_Controls;
  double m_ReferenceDose;
  vrex::IsoDoseLevel::Pointer m_IsoDoseLevel;
  /** Set while the widget writes its own controls. */
  bool m_InternalUpdate = false;
};

#endif
