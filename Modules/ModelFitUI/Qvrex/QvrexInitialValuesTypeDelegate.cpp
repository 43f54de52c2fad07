/*
 * Lets the user pick scalar or image as the type of a start value, leaving the work to shared
 * choice helpers and falling back to the base class when a helper returns false.
 */
#include "QvrexInitialValuesTypeDelegate.h"

#include "vrexChoiceDelegateHelpers.h"

QvrexInitialValuesTypeDelegate::QvrexInitialValuesTypeDelegate(QObject* parent)
  : QStyledItemDelegate(parent)
{
}

QWidget* QvrexInitialValuesTypeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                      const QModelIndex& index) const
{
  // The model's edit role counts scalar as 0 and image as 1, and this list keeps that order. The
  // const_cast is there because createEditor is const while the helper is given a non-const
  // delegate.
  return vrex::modelFitUI::CreateChoiceEditor(const_cast<QvrexInitialValuesTypeDelegate*>(this), parent, index,
                                              { QStringLiteral("scalar"), QStringLiteral("image") });
}

void QvrexInitialValuesTypeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  if (!vrex::modelFitUI::SetChoiceEditorData(editor, index))
  {
    QStyledItemDelegate::setEditorData(editor, index);
  }
}

void QvrexInitialValuesTypeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                                  const QModelIndex& index) const
{
  if (!vrex::modelFitUI::SetChoiceModelData(editor, model, index))
  {
    QStyledItemDelegate::setModelData(editor, model, index);
  }
}
