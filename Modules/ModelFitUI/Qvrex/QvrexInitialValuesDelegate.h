#ifndef QVREX_INITIAL_VALUES_DELEGATE_H
#define QVREX_INITIAL_VALUES_DELEGATE_H

#include "vrexModelFitUIExports.h"

#include <vrexDataStorage.h>
#include <vrexNodePredicateBase.h>

#include <QStyledItemDelegate>

/** The value column of the start-value editor: for an image row a combo box of the storage's
 * nodes that pass the predicate (no automatic choice of new nodes), for a scalar row a number
 * editor that keeps every digit typed (see QvrexPreciseDoubleDelegate; the cell shows the value
 * the same way), and a read-only label where the cell has no edit data. */
class VREXMODELFITUI_EXPORT QvrexInitialValuesDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  explicit QvrexInitialValuesDelegate(QObject* parent = nullptr);

  QString displayText(const QVariant& value, const QLocale& locale) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

  void setDataStorage(vrex::DataStorage* storage);
  void setNodePredicate(vrex::NodePredicateBase* predicate);

private:
  vrex::DataStorage::Pointer m_Storage;
  vrex::NodePredicateBase::Pointer m_Predicate;
};

#endif
