/*
 * Shows a boolean cell as a check box that is only drawn, never created as a widget. paint takes
 * the state from DisplayRole, while editorEvent inverts the value under EditRole, so the model has
 * to keep both roles in step for a click to show.
 */
#include "QvrexDoseVisualStyleDelegate.h"

#include "QvrexDoseDelegateSupport.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

QvrexDoseVisualStyleDelegate::QvrexDoseVisualStyleDelegate(QObject* parent)
  : QStyledItemDelegate(parent)
{
}

QvrexDoseVisualStyleDelegate::~QvrexDoseVisualStyleDelegate() = default;

void QvrexDoseVisualStyleDelegate::paint(QPainter* painter,
                                         const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
  // The option may come without a widget; the application's style then serves instead.
  QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
  QStyleOptionButton checkBox;
  checkBox.state = QStyle::State_Enabled | (index.data(Qt::DisplayRole).toBool() ? QStyle::State_On : QStyle::State_Off);
  checkBox.direction = QApplication::layoutDirection();
  const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, &checkBox, option.widget);
  const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, &checkBox, option.widget);
  // Centres the indicator with integer halves: a cell at left 10, 41 wide, with a 13 wide
  // indicator gives 10 + 20 - 6 = 24.
  checkBox.rect = QRect(option.rect.left() + option.rect.width() / 2 - width / 2,
                        option.rect.top() + option.rect.height() / 2 - height / 2, width, height);
  style->drawControl(QStyle::CE_CheckBox, &checkBox, painter, option.widget);
}

bool QvrexDoseVisualStyleDelegate::editorEvent(QEvent* event,
                                               QAbstractItemModel* model,
                                               const QStyleOptionViewItem&,
                                               const QModelIndex& index)
{
  if (!vrex::rtui::IsEditingClick(event, model, index))
    return false;
  return model->setData(index, !index.data(Qt::EditRole).toBool(), Qt::EditRole);
}
