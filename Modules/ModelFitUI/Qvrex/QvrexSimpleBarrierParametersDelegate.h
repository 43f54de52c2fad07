#ifndef QVREX_SIMPLE_BARRIER_PARAMETERS_DELEGATE_H
#define QVREX_SIMPLE_BARRIER_PARAMETERS_DELEGATE_H

#include "vrexModelFitUIExports.h"

#include <QStyledItemDelegate>

/** The parameter column of the constraint editor: paints the names joined with ", " (right-aligned,
 * 5 pixels from the right edge; "Invalid data" without display data) and edits them in a list of
 * checkable names. */
class VREXMODELFITUI_EXPORT QvrexSimpleBarrierParametersDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  explicit QvrexSimpleBarrierParametersDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

#endif
