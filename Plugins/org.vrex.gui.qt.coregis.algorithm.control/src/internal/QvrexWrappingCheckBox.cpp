/*
 * Lays out and paints a check box whose text wraps beside the indicator. IndicatorWidth() sets the
 * text's left edge for both measuring and painting, so heightForWidth() counts the lines that
 * paintEvent() draws. On a change of width, resizeEvent() turns that height into the minimum
 * height.
 */
#include "QvrexWrappingCheckBox.h"

#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace
{
constexpr int CheckBoxTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
// The least width of the text: its longest word, or this many characters.
constexpr int LeastTextCharacters = 12;
} // namespace

QvrexWrappingCheckBox::QvrexWrappingCheckBox(QWidget* parent) : QCheckBox(parent)
{
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int QvrexWrappingCheckBox::IndicatorWidth() const
{
  QStyleOptionButton option;
  initStyleOption(&option);
  return style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
         style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
}

QSize QvrexWrappingCheckBox::minimumSizeHint() const
{
  int longest = fontMetrics().averageCharWidth() * LeastTextCharacters;
  for (const QString& word : text().split(' ', Qt::SkipEmptyParts))
    longest = std::max(longest, fontMetrics().horizontalAdvance(word));
  // Short text asks for no more than its natural width: with an indicator of 20 and a longest of
  // 84 the sum is 106, but a natural width of 60 wins.
  const int width = std::min(IndicatorWidth() + longest + 2, QCheckBox::sizeHint().width());
  return QSize(width, heightForWidth(width));
}

QSize QvrexWrappingCheckBox::sizeHint() const
{
  return QCheckBox::sizeHint();
}

void QvrexWrappingCheckBox::resizeEvent(QResizeEvent* event)
{
  QCheckBox::resizeEvent(event);
  // The lines the text takes at this width are its least height: layouts
  // that do not ask for the height for a width (a tab widget's pages) keep
  // them so.
  const int needed = heightForWidth(event->size().width());
  // Setting the minimum height can cause another resize; as that one changes only the height, the
  // width test ends the cycle.
  if (event->oldSize().width() != event->size().width() && minimumHeight() != needed)
    setMinimumHeight(needed);
}

bool QvrexWrappingCheckBox::hasHeightForWidth() const
{
  return true;
}

int QvrexWrappingCheckBox::heightForWidth(int width) const
{
  const int textWidth = std::max(1, width - IndicatorWidth());
  const int textHeight = fontMetrics().boundingRect(QRect(0, 0, textWidth, 1 << 20), CheckBoxTextFlags, text()).height();
  // One line of text keeps at least the height QCheckBox itself would take.
  return std::max(QCheckBox::sizeHint().height(), textHeight + 4);
}

void QvrexWrappingCheckBox::paintEvent(QPaintEvent*)
{
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString label = option.text;
  // The style gets no text, since the label is drawn wrapped further down.
  option.text.clear();
  // The indicator at the top-left line of the text, then the text wrapped.
  QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  // Indicator and first text line are centred in the same band: at 24 high, a 16 pixel indicator
  // starts at 4 and an 18 pixel font at 3. Later lines run on below it.
  const int firstLine = std::min(height(), QCheckBox::sizeHint().height());
  indicator.moveTop(std::max(0, (firstLine - indicator.height()) / 2));
  option.rect = indicator;
  painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);
  const int top = std::max(0, (firstLine - fontMetrics().height()) / 2);
  const QRect textArea(IndicatorWidth(), top, width() - IndicatorWidth(), height() - top);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(textArea, CheckBoxTextFlags, label);
  if (hasFocus())
  {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = textArea;
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

bool QvrexWrappingCheckBox::hitButton(const QPoint& position) const
{
  // Wrapped lines and the space beside them count as part of the button too.
  return rect().contains(position);
}
