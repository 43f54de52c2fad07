#ifndef QVREXDOSEVALUEDELEGATE_H
#define QVREXDOSEVALUEDELEGATE_H

#include "vrexRTUIExports.h"

#include <QStyledItemDelegate>

/**
 * Paints a dose cell's text right-aligned, 5 pixels in from the right edge,
 * and edits the dose in a spin box of two decimals (0 to 9999), in " %" with
 * step 1 or, when the model shows absolute doses (role Qt::UserRole + 1), in
 * " Gy" with step 0.5.
 */
class VREXRTUI_EXPORT QvrexDoseValueDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  explicit QvrexDoseValueDelegate(QObject* parent = nullptr);
  ~QvrexDoseValueDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

#endif
