/*
 * Edits and displays the cells of the start-value table. createEditor picks the widget by the kind
 * of cell, and setEditorData and setModelData test both the editor's class and the cell again
 * before they use it. Whatever fits no branch goes to the base class. Storage and predicate must
 * be set before an editor opens, as each combo box gets them when it is created.
 */
#include "QvrexInitialValuesDelegate.h"

#include "QvrexInitialValuesModel.h"
#include "QvrexPreciseDoubleDelegate.h"

#include <QvrexDataStorageComboBox.h>

#include <QLabel>
#include <QLineEdit>

namespace
{
  bool IsImageRow(const QModelIndex& index)
  {
    // The model answers this role with 1 or 0 in its value column and with an empty variant
    // elsewhere, which toInt also turns into 0.
    return index.data(Qt::UserRole).toInt() != 0;
  }
} // namespace

QvrexInitialValuesDelegate::QvrexInitialValuesDelegate(QObject* parent)
  : QStyledItemDelegate(parent)
{
}

QWidget* QvrexInitialValuesDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
  if (!index.data(Qt::EditRole).isValid())
  {
    return new QLabel(index.data(Qt::DisplayRole).toString(), parent);
  }
  if (IsImageRow(index))
  {
    auto* chooser = new QvrexDataStorageComboBox(m_Storage, m_Predicate, parent);
    chooser->SetAutoSelectNewItems(false);
    return chooser;
  }
  if (QvrexPreciseDoubleDelegate::IsDoubleCell(index))
    return QvrexPreciseDoubleDelegate::CreatePreciseEditor(parent);
  return QStyledItemDelegate::createEditor(parent, option, index);
}

QString QvrexInitialValuesDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
  if (value.userType() == QMetaType::Double)
    return QvrexPreciseDoubleDelegate::PreciseText(value.toDouble(), locale);
  return QStyledItemDelegate::displayText(value, locale);
}

void QvrexInitialValuesDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  auto* chooser = qobject_cast<QvrexDataStorageComboBox*>(editor);
  if (chooser != nullptr && IsImageRow(index))
  {
    // Another model class, such as a proxy, fails this cast; the combo box is then given a null
    // node, the same as for a row without a choice.
    const auto* model = qobject_cast<const QvrexInitialValuesModel*>(index.model());
    const vrex::DataNode* chosen =
      model != nullptr ? model->getInitialParameterImageNode(static_cast<std::size_t>(index.row())) : nullptr;
    chooser->SetSelectedNode(const_cast<vrex::DataNode*>(chosen));
    return;
  }
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (line != nullptr && QvrexPreciseDoubleDelegate::IsDoubleCell(index))
  {
    QvrexPreciseDoubleDelegate::SetPreciseEditorValue(line, index.data(Qt::EditRole).toDouble());
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void QvrexInitialValuesDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                              const QModelIndex& index) const
{
  auto* chooser = qobject_cast<QvrexDataStorageComboBox*>(editor);
  if (chooser != nullptr && IsImageRow(index))
  {
    // The chosen node goes to the model as an untyped pointer, which only the model reads.
    void* node = chooser->GetSelectedNode().GetPointer();
    // With nothing selected this passes a null pointer, which the model refuses, so the row keeps
    // the choice it had.
    model->setData(index, QVariant::fromValue(node), Qt::EditRole);
    return;
  }
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (line != nullptr && QvrexPreciseDoubleDelegate::IsDoubleCell(index))
  {
    // The number as typed; text that is none leaves the start value as it was.
    double value = 0.0;
    if (QvrexPreciseDoubleDelegate::PreciseEditorValue(line, value))
      model->setData(index, value, Qt::EditRole);
    return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}

void QvrexInitialValuesDelegate::setDataStorage(vrex::DataStorage* storage)
{
  // This does not reach a combo box that is already open; the next createEditor call uses the new
  // storage.
  m_Storage = storage;
}

void QvrexInitialValuesDelegate::setNodePredicate(vrex::NodePredicateBase* predicate)
{
  m_Predicate = predicate;
}
