#ifndef QVREXDOSECOLORDELEGATE_H
#define QVREXDOSECOLORDELEGATE_H

#include "vrexRTUIExports.h"

#include <QStyledItemDelegate>

/**
 * Paints a colour cell with its colour; a left-button release on an editable
 * cell opens the colour dialog and writes the picked colour.
 */
class VREXRTUI_EXPORT QvrexDoseColorDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  explicit QvrexDoseColorDelegate(QObject* parent = nullptr);
  ~QvrexDoseColorDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event,
                   QAbstractItemModel* model,
                   const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

#endif
