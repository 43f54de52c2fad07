/*
 * Shows the current colour as the button's icon and turns a click into a colour dialog whose
 * result goes through setColor. Changes of the colour or of the name display end in UpdateLook,
 * which rebuilds icon and text from the members.
 */
#include "ctkColorPickerButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

ctkColorPickerButton::ctkColorPickerButton(QWidget* parent)
  : ctkColorPickerButton(QString(), parent)
{
}

// The caller's text is kept in m_Text because UpdateLook replaces the button text while the colour
// name is shown.
ctkColorPickerButton::ctkColorPickerButton(const QString& text, QWidget* parent)
  : QPushButton(text, parent)
  , m_Text(text)
{
  connect(this, &QPushButton::clicked, this, &ctkColorPickerButton::changeColor);
  UpdateLook();
}

ctkColorPickerButton::~ctkColorPickerButton() = default;

QColor ctkColorPickerButton::color() const
{
  return m_Color;
}

bool ctkColorPickerButton::displayColorName() const
{
  return m_DisplayColorName;
}

void ctkColorPickerButton::setDisplayColorName(bool displayColorName)
{
  m_DisplayColorName = displayColorName;
  UpdateLook();
}

void ctkColorPickerButton::setColor(const QColor& color)
{
  // An equal colour stops here, which also ends a loop between two widgets that set each other.
  if (color == m_Color)
    return;
  m_Color = color;
  UpdateLook();
  emit colorChanged(m_Color);
}

void ctkColorPickerButton::changeColor()
{
  const QColor chosen = QColorDialog::getColor(m_Color, this, QString(), QColorDialog::ShowAlphaChannel);
  // A cancelled dialog returns an invalid colour.
  if (chosen.isValid())
    setColor(chosen);
}

void ctkColorPickerButton::UpdateLook()
{
  const int side = qMax(8, iconSize().height());
  QPixmap swatch(side, side);
  swatch.fill(m_Color);
  QPainter painter(&swatch);
  painter.setPen(palette().color(QPalette::WindowText));
  // The outline reaches one pixel beyond the given size, hence side - 1: for 16 it covers pixels 0
  // to 15.
  painter.drawRect(0, 0, side - 1, side - 1);
  painter.end();
  setIcon(QIcon(swatch));
  setText(m_DisplayColorName ? m_Color.name() : m_Text);
}
