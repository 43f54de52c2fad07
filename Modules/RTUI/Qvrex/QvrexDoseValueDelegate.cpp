/*
 * Draws dose texts and edits doses in place. createEditor chooses the editor by whether the cell
 * has an EditRole value, and setEditorData and setModelData repeat that check, so that a spin box
 * gets the dose and anything else goes to the base class. Text for painting comes from
 * DisplayRole, the number for editing from EditRole.
 */
#include "QvrexDoseValueDelegate.h"

#include "QvrexDoseDelegateSupport.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QStyle>

using vrex::rtui::ShowAbsoluteDoseRole;

QvrexDoseValueDelegate::QvrexDoseValueDelegate(QObject* parent)
  : QStyledItemDelegate(parent)
{
}

QvrexDoseValueDelegate::~QvrexDoseValueDelegate() = default;

void QvrexDoseValueDelegate::paint(QPainter* painter,
                                   const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
  QStyleOptionViewItem itemOption(option);
  initStyleOption(&itemOption, index);
  QStyle* style = itemOption.widget != nullptr ? itemOption.widget->style() : QApplication::style();
  QRect textRect = itemOption.rect;
  textRect.setRight(textRect.right() - 5);
  style->drawItemText(painter, textRect, Qt::AlignRight | Qt::AlignVCenter, itemOption.palette, true,
                      index.data(Qt::DisplayRole).toString());
}

QWidget* QvrexDoseValueDelegate::createEditor(QWidget* parent,
                                              const QStyleOptionViewItem&,
                                              const QModelIndex& index) const
{
  // A cell without an editable value gets a label showing its text; the qobject_cast in the other
  // methods then yields null.
  if (!index.data(Qt::EditRole).isValid())
    return new QLabel(index.data(Qt::DisplayRole).toString(), parent);
  auto* spinBox = new QDoubleSpinBox(parent);
  spinBox->setDecimals(2);
  spinBox->setRange(0, 9999);
  // The role selects step and suffix only. The number is not converted, so EditRole has to deliver
  // and accept it in the unit shown.
  if (index.data(ShowAbsoluteDoseRole).toBool())
  {
    spinBox->setSingleStep(0.5);
    spinBox->setSuffix(QStringLiteral(" Gy"));
  }
  else
  {
    spinBox->setSingleStep(1);
    spinBox->setSuffix(QStringLiteral(" %"));
  }
  // The base class's event filter handles keys such as Enter and Escape and the loss of focus. The
  // cast is needed because this method is const.
  spinBox->installEventFilter(const_cast<QvrexDoseValueDelegate*>(this));
  return spinBox;
}

void QvrexDoseValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  const QVariant dose = index.data(Qt::EditRole);
  auto* spinBox = qobject_cast<QDoubleSpinBox*>(editor);
  if (dose.isValid() && spinBox != nullptr)
    spinBox->setValue(dose.toDouble());
  else
    QStyledItemDelegate::setEditorData(editor, index);
}

void QvrexDoseValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
  auto* spinBox = qobject_cast<QDoubleSpinBox*>(editor);
  if (index.data(Qt::EditRole).isValid() && spinBox != nullptr)
  {
    // Takes over text that is typed but not yet evaluated, so that value() below is current.
    spinBox->interpretText();
    model->setData(index, spinBox->value(), Qt::EditRole);
  }
  else
    QStyledItemDelegate::setModelData(editor, model, index);
}
