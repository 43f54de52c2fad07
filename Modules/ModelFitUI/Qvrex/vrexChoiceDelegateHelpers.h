#ifndef VREX_CHOICE_DELEGATE_HELPERS_H
#define VREX_CHOICE_DELEGATE_HELPERS_H

// What the type delegates of the start-value and the constraint editor share: a combo box of fixed
// choices whose index is the cell's edit-role integer, and a read-only label where the cell has no
// edit data. Internal to the library.

#include <QComboBox>
#include <QLabel>
#include <QModelIndex>
#include <QStringList>
#include <QStyledItemDelegate>

namespace vrex::modelFitUI
{
  /** A combo box of the choices (the first current) with the delegate as its event filter; a
   * label with the display text when the index has no valid edit-role data. */
  inline QWidget* CreateChoiceEditor(QStyledItemDelegate* delegate, QWidget* parent, const QModelIndex& index,
                                     const QStringList& choices)
  {
    if (!index.data(Qt::EditRole).isValid())
    {
      return new QLabel(index.data(Qt::DisplayRole).toString(), parent);
    }
    auto* combo = new QComboBox(parent);
    combo->addItems(choices);
    combo->setCurrentIndex(0);
    combo->installEventFilter(delegate);
    return combo;
  }

  /** The combo's index from the edit-role integer; false when the editor is no combo box. */
  inline bool SetChoiceEditorData(QWidget* editor, const QModelIndex& index)
  {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo == nullptr)
    {
      return false;
    }
    combo->setCurrentIndex(index.data(Qt::EditRole).toInt());
    return true;
  }

  /** Writes the combo's index as the edit-role integer; false when the editor is no combo box. */
  inline bool SetChoiceModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index)
  {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo == nullptr)
    {
      return false;
    }
    model->setData(index, combo->currentIndex(), Qt::EditRole);
    return true;
  }
} // namespace vrex::modelFitUI

#endif
