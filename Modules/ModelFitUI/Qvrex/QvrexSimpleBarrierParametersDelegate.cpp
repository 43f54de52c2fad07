/*
 * Paints a cell's parameter names and edits them as a list of check boxes. The index's roles
 * divide the work: the edit role lists the names on offer, the user role the chosen ones, and the
 * display role supplies the painted text. On commit the checked names go back as a string list
 * with the edit role, and turning them into parameter indices is left to the model.
 */
#include "QvrexSimpleBarrierParametersDelegate.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>

QvrexSimpleBarrierParametersDelegate::QvrexSimpleBarrierParametersDelegate(QObject* parent)
  : QStyledItemDelegate(parent)
{
}

void QvrexSimpleBarrierParametersDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const
{
  const QVariant names = index.data(Qt::DisplayRole);
  // Display data may be a list or plain text; a list of several names would become an empty string
  // through toString().
  const QString text = !names.isValid() ? QStringLiteral("Invalid data")
                       : names.userType() == QMetaType::QStringList ? names.toStringList().join(QStringLiteral(", "))
                                                                    : names.toString();

  // The cell's background and selection as the style draws them, then the text on its own.
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  // initStyleOption() has filled in the cell's text; left there, the style would draw it as well,
  // beneath the text painted below.
  cell.text.clear();
  QStyle* style = QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
  // Only the right edge moves: in a cell 100 pixels wide the text ends at 95.
  const QRect textRect = option.rect.adjusted(0, 0, -5, 0);
  style->drawItemText(painter, textRect, Qt::AlignRight | Qt::AlignVCenter, option.palette, true, text,
                      (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
}

QWidget* QvrexSimpleBarrierParametersDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                            const QModelIndex& index) const
{
  // Without names to offer the cell gets a plain label. The two methods below find no QListWidget
  // in it and leave it alone.
  if (!index.data(Qt::EditRole).isValid())
  {
    return new QLabel(index.data(Qt::DisplayRole).toString(), parent);
  }
  auto* list = new QListWidget(parent);
  // The fixed size keeps the list usable, since a delegate otherwise fits its editor to the cell.
  list->setFixedSize(100, 100);
  // The delegate's event filter handles keys such as Escape and the loss of focus for the editor.
  // The cast is needed because this method is const.
  list->installEventFilter(const_cast<QvrexSimpleBarrierParametersDelegate*>(this));
  return list;
}

void QvrexSimpleBarrierParametersDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  auto* list = qobject_cast<QListWidget*>(editor);
  const QVariant all = index.data(Qt::EditRole);
  const QVariant chosen = index.data(Qt::DisplayRole);
  if (list == nullptr || !all.isValid() || !chosen.isValid())
  {
    return;
  }
  // A view can call this again while the editor is open, for instance after dataChanged; without
  // clearing, the names would be listed twice.
  list->clear();
  // The chosen names as a list (the model's user role), else the display data as one.
  const QVariant chosenList = index.data(Qt::UserRole);
  // Joined display text such as "k1, k2" would convert to one entry that matches no name, hence
  // the user role goes first.
  const QStringList chosenNames = chosenList.isValid() ? chosenList.toStringList() : chosen.toStringList();
  for (const QString& name : all.toStringList())
  {
    auto* item = new QListWidgetItem(name, list);
    // Items are not selectable, so the check marks alone carry the choice.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(chosenNames.contains(name, Qt::CaseSensitive) ? Qt::Checked : Qt::Unchecked);
  }
}

void QvrexSimpleBarrierParametersDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                                        const QModelIndex& index) const
{
  auto* list = qobject_cast<QListWidget*>(editor);
  if (list == nullptr || !index.data(Qt::EditRole).isValid())
  {
    return;
  }
  QStringList checked;
  for (int i = 0; i < list->count(); ++i)
  {
    if (list->item(i)->checkState() == Qt::Checked)
    {
      checked << list->item(i)->text();
    }
  }
  // With nothing checked an empty list is written, not skipped.
  model->setData(index, checked, Qt::EditRole);
}
