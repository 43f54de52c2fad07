/*
 * Measures and paints plain text broken at any character, while text that Qt takes for rich text
 * is left to QLabel in each override. The size hints get their height from heightForWidth(), which
 * measures with the same Flags() that paintEvent() draws with. Both must keep the same frame and
 * margin allowance, or lines would be cut off.
 */
#include "QvrexWrapAnywhereLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>

namespace
{
// The least width: a few characters, however long the word.
constexpr int LeastNameCharacters = 8;
} // namespace

QvrexWrapAnywhereLabel::QvrexWrapAnywhereLabel(QWidget* parent) : QLabel(parent)
{
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool QvrexWrapAnywhereLabel::Wraps() const
{
  return !Qt::mightBeRichText(text());
}

int QvrexWrapAnywhereLabel::Flags() const
{
  return static_cast<int>(alignment()) | Qt::TextWrapAnywhere;
}

QSize QvrexWrapAnywhereLabel::minimumSizeHint() const
{
  if (!Wraps())
    return QLabel::minimumSizeHint();
  const int frame = 2 * frameWidth() + 2 * margin();
  const int width = fontMetrics().averageCharWidth() * LeastNameCharacters + frame;
  return QSize(width, heightForWidth(width));
}

QSize QvrexWrapAnywhereLabel::sizeHint() const
{
  if (!Wraps())
    return QLabel::sizeHint();
  const int frame = 2 * frameWidth() + 2 * margin();
  // The text on one line, up to the maximum width; a cap below the text's width yields more lines
  // through heightForWidth().
  const int width = std::min(maximumWidth(), fontMetrics().horizontalAdvance(text()) + frame + 1);
  return QSize(width, heightForWidth(width));
}

bool QvrexWrapAnywhereLabel::hasHeightForWidth() const
{
  return Wraps() || QLabel::hasHeightForWidth();
}

int QvrexWrapAnywhereLabel::heightForWidth(int width) const
{
  if (!Wraps())
    return QLabel::heightForWidth(width);
  const int frame = 2 * frameWidth() + 2 * margin();
  // With a frame of 4, a width of 3 still measures at 1 pixel; the huge height leaves the line
  // count unbounded.
  const QRect bounds(0, 0, std::max(1, width - frame), 1 << 20);
  // Empty text keeps the height of one line.
  const int textHeight = text().isEmpty() ? fontMetrics().height()
                                          : fontMetrics().boundingRect(bounds, Flags(), text()).height();
  return textHeight + frame;
}

void QvrexWrapAnywhereLabel::paintEvent(QPaintEvent* event)
{
  if (!Wraps())
  {
    QLabel::paintEvent(event);
    return;
  }
  // The frame as QFrame draws it, then the text wrapped anywhere.
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  // contentsRect() already leaves out the frame, so only the margin comes off here.
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  painter.drawText(area, Flags(), text());
}
