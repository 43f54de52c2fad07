/*
 * Fills a cell with the colour held under EditRole and lets a click replace it: editorEvent asks a
 * modal dialog and writes to the same role that paint reads.
 */
#include "QvrexDoseColorDelegate.h"

#include "QvrexDoseDelegateSupport.h"

#include <QColorDialog>
#include <QPainter>

QvrexDoseColorDelegate::QvrexDoseColorDelegate(QObject* parent)
  : QStyledItemDelegate(parent)
{
}

QvrexDoseColorDelegate::~QvrexDoseColorDelegate() = default;

void QvrexDoseColorDelegate::paint(QPainter* painter,
                                   const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
  const QVariant color = index.data(Qt::EditRole);
  // An empty variant cannot convert, so a cell without a colour gets the default painting.
  if (color.canConvert<QColor>())
    painter->fillRect(option.rect, color.value<QColor>());
  else
    QStyledItemDelegate::paint(painter, option, index);
}

bool QvrexDoseColorDelegate::editorEvent(QEvent* event,
                                         QAbstractItemModel* model,
                                         const QStyleOptionViewItem&,
                                         const QModelIndex& index)
{
  if (!vrex::rtui::IsEditingClick(event, model, index))
    return false;
  const QColor current = index.data(Qt::EditRole).value<QColor>();
  const QColor picked = QColorDialog::getColor(current, nullptr, QString());
  // A cancelled dialog returns an invalid colour; the model is then left untouched.
  if (!picked.isValid())
    return false;
  return model->setData(index, picked, Qt::EditRole);
}
