/*
 * Declares an item delegate that replaces the three editing steps of QStyledItemDelegate and
 * leaves painting to it. A view calls them in turn: createEditor() makes the widget,
 * setEditorData() fills it from the index, setModelData() writes the choice back.
 */
#ifndef QVREX_INITIAL_VALUES_TYPE_DELEGATE_H
#define QVREX_INITIAL_VALUES_TYPE_DELEGATE_H

#include "vrexModelFitUIExports.h"

#include <QStyledItemDelegate>

/** The type column of the start-value editor: a combo box "scalar" (0) / "image" (1). */
class VREXMODELFITUI_EXPORT QvrexInitialValuesTypeDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  explicit QvrexInitialValuesTypeDelegate(QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

#endif
