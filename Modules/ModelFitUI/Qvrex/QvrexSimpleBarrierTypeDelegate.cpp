/*
 * Edits a barrier's type through the shared choice helpers, which create, fill and read the
 * editor. Where a helper returns false, the standard delegate takes over.
 */
#include "QvrexSimpleBarrierTypeDelegate.h"

#include "vrexChoiceDelegateHelpers.h"

QvrexSimpleBarrierTypeDelegate::QvrexSimpleBarrierTypeDelegate(QObject* parent)
  : QStyledItemDelegate(parent)
{
}

QWidget* QvrexSimpleBarrierTypeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                      const QModelIndex& index) const
{
  // The order of the texts matters: the model's edit role gives 0 for lower and 1 for upper. The
  // cast is needed because this method is const.
  return vrex::modelFitUI::CreateChoiceEditor(const_cast<QvrexSimpleBarrierTypeDelegate*>(this), parent, index,
                                              { QStringLiteral("lower"), QStringLiteral("upper") });
}

void QvrexSimpleBarrierTypeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  if (!vrex::modelFitUI::SetChoiceEditorData(editor, index))
  {
    QStyledItemDelegate::setEditorData(editor, index);
  }
}

void QvrexSimpleBarrierTypeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                                  const QModelIndex& index) const
{
  if (!vrex::modelFitUI::SetChoiceModelData(editor, model, index))
  {
    QStyledItemDelegate::setModelData(editor, model, index);
  }
}
