/*
 * Declares an item delegate that replaces just the editing steps of QStyledItemDelegate, so
 * painting stays standard. The view asks createEditor() for the widget, setEditorData() to load
 * the cell's value and setModelData() to store the choice.
 */
#ifndef QVREX_SIMPLE_BARRIER_TYPE_DELEGATE_H
#define QVREX_SIMPLE_BARRIER_TYPE_DELEGATE_H

#include "vrexModelFitUIExports.h"

#include <QStyledItemDelegate>

/** The type column of the constraint editor: a combo box "lower" (0) / "upper" (1). */
class VREXMODELFITUI_EXPORT QvrexSimpleBarrierTypeDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  explicit QvrexSimpleBarrierTypeDelegate(QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

#endif
