#ifndef CTKCOLORPICKERBUTTON_H
#define CTKCOLORPICKERBUTTON_H

#include "ctkWidgetsExport.h"

#include <QColor>
#include <QPushButton>

// A push button that shows a colour (a swatch icon, optionally with the
// colour's name) and lets the user pick another in a QColorDialog when
// clicked. colorChanged is emitted only when the colour really changes;
// a cancelled dialog changes nothing. GUI thread only.
class CTK_WIDGETS_EXPORT ctkColorPickerButton : public QPushButton
{
  Q_OBJECT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged USER true)
  Q_PROPERTY(bool displayColorName READ displayColorName WRITE setDisplayColorName)

public:
  explicit ctkColorPickerButton(QWidget* parent = nullptr);
  explicit ctkColorPickerButton(const QString& text, QWidget* parent = nullptr);
  ~ctkColorPickerButton() override;

  QColor color() const;
  bool displayColorName() const;
  void setDisplayColorName(bool displayColorName);

public Q_SLOTS:
  void setColor(const QColor& color);
  // Opens the colour dialog with the current colour; the chosen colour is
  // set unless the dialog is cancelled.
  void changeColor();

Q_SIGNALS:
  void colorChanged(QColor color);

private:
  void UpdateLook();

  QColor m_Color = Qt::black;
  bool m_DisplayColorName = true;
  QString m_Text;
};

#endif
