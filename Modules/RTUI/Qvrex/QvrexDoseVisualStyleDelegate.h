#ifndef QVREXDOSEVISUALSTYLEDELEGATE_H
#define QVREXDOSEVISUALSTYLEDELEGATE_H

#include "vrexRTUIExports.h"

#include <QStyledItemDelegate>

/**
 * Paints a flag cell as a check box of the widget style, centred, on or
 * off as the flag; a left-button release on an editable cell inverts it.
 */
class VREXRTUI_EXPORT QvrexDoseVisualStyleDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  explicit QvrexDoseVisualStyleDelegate(QObject* parent = nullptr);
  ~QvrexDoseVisualStyleDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event,
                   QAbstractItemModel* model,
                   const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

#endif
