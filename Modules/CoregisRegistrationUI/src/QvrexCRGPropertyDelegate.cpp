/*
 * Edits model values in place inside an item view, choosing the editor widget by the type of the
 * value under Qt::EditRole. createEditor, setEditorData and setModelData each read that value
 * again and switch on its type, so a type added to one switch usually needs a matching case in the
 * others. An event filter on the editor commits its value on certain mouse, key, wheel and focus
 * events, so the model is updated while the editor is still open.
 */
#include "QvrexCRGPropertyDelegate.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <limits>

namespace
{
  // An index without a model, such as a default-constructed one, gives an invalid QVariant;
  // setEditorData and setModelData then return without touching editor or model.
  QVariant editValue(const QModelIndex& index)
  {
    return index.model() == nullptr ? QVariant() : index.model()->data(index, Qt::EditRole);
  }
}

QvrexCRGPropertyDelegate::QvrexCRGPropertyDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void QvrexCRGPropertyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
  QStyledItemDelegate::paint(painter, option, index);
}

QWidget* QvrexCRGPropertyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const
{
  const QVariant data = editValue(index);
  if (!data.isValid())
  {
    // Nothing to edit: the shown text, read-only.
    return new QLabel(index.model()->data(index, Qt::DisplayRole).toString(), parent);
  }

  QWidget* editor = nullptr;
  // The match is on the exact type: a double is not caught by the Float case and gets the standard
  // editor from the default branch.
  switch (data.userType())
  {
    case QMetaType::Int:
    {
      auto* spinBox = new QSpinBox(parent);
      spinBox->setSingleStep(1);
      // A QSpinBox covers only 0 to 99 unless told otherwise, and setValue clamps to the range: a
      // stored 250 would show as 99 and be committed as 99.
      spinBox->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
      editor = spinBox;
      break;
    }
    case QMetaType::Float:
    {
      auto* spinBox = new QDoubleSpinBox(parent);
      // The box rounds to these decimals on setValue, so 0.1234567 becomes 0.12346, and that
      // rounded number is what a commit writes back.
      spinBox->setDecimals(5);
      spinBox->setSingleStep(0.1);
      spinBox->setRange(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
      editor = spinBox;
      break;
    }
    case QMetaType::QStringList:
    {
      auto* comboBox = new QComboBox(parent);
      comboBox->setEditable(false);
      comboBox->addItems(data.toStringList());
      editor = comboBox;
      break;
    }
    default:
      editor = QStyledItemDelegate::createEditor(parent, option, index);
      break;
  }

  if (editor != nullptr)
  {
    // The const_cast is needed because createEditor is const while installEventFilter takes a
    // non-const QObject.
    editor->installEventFilter(const_cast<QvrexCRGPropertyDelegate*>(this));
  }
  return editor;
}

void QvrexCRGPropertyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  const QVariant data = editValue(index);
  if (!data.isValid())
  {
    return;
  }

  switch (data.userType())
  {
    case QMetaType::Int:
      if (auto* spinBox = qobject_cast<QSpinBox*>(editor))
      {
        spinBox->setValue(data.toInt());
        return;
      }
      break;
    case QMetaType::Float:
      if (auto* spinBox = qobject_cast<QDoubleSpinBox*>(editor))
      {
        spinBox->setValue(data.toDouble());
        return;
      }
      break;
    case QMetaType::QStringList:
      if (auto* comboBox = qobject_cast<QComboBox*>(editor))
      {
        // EditRole holds the whole list of choices, so the current one is found through the
        // displayed text. A text that is not in the list gives -1, which leaves the box without a
        // selection.
        comboBox->setCurrentIndex(comboBox->findText(index.model()->data(index, Qt::DisplayRole).toString()));
        return;
      }
      break;
    default:
      break;
  }
  // An editor of another kind than the value's (the value changed type after the editor was
  // made) is left to the standard delegate.
  QStyledItemDelegate::setEditorData(editor, index);
}

void QvrexCRGPropertyDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
  const QVariant data = editValue(index);
  if (!data.isValid())
  {
    return;
  }

  switch (data.userType())
  {
    case QMetaType::QColor:
      model->setData(index, editor->palette().color(QPalette::Button), Qt::EditRole);
      return;
    case QMetaType::Int:
      if (auto* spinBox = qobject_cast<QSpinBox*>(editor))
      {
        model->setData(index, spinBox->value(), Qt::EditRole);
        return;
      }
      break;
    case QMetaType::Float:
      if (auto* spinBox = qobject_cast<QDoubleSpinBox*>(editor))
      {
        // Narrowed to float so that the variant keeps the type that was read. A plain double would
        // arrive as QMetaType::Double, which no switch here handles.
        const float value = static_cast<float>(spinBox->value());
        const QVariant variant = QVariant::fromValue(value);
        model->setData(index, variant, Qt::EditRole);
        return;
      }
      break;
    case QMetaType::QStringList:
      if (auto* comboBox = qobject_cast<QComboBox*>(editor))
      {
        // The model gives out a string list under EditRole but receives the single chosen text, so
        // its setData has to accept a string for such an index.
        model->setData(index, comboBox->currentText(), Qt::EditRole);
        return;
      }
      break;
    default:
      break;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}

void QvrexCRGPropertyDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                    const QModelIndex&) const
{
  editor->setGeometry(option.rect);
}

// Replaces the filter of QStyledItemDelegate without calling it, so the standard handling of Tab,
// Enter, Escape and focus loss does not run through here. The commit happens before the editor
// itself processes the event, since a filter sees it first.
bool QvrexCRGPropertyDelegate::eventFilter(QObject* object, QEvent* event)
{
  switch (event->type())
  {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::Wheel:
      if (auto* widget = qobject_cast<QWidget*>(object))
      {
        Q_EMIT commitData(widget);
      }
      break;
    default:
      break;
  }
  // Events always reach the editor.
  return false;
}

// Works only as a slot: on a direct call sender() is null and nothing happens. The commit must
// come before closeEditor, after which the view may dispose of the widget.
void QvrexCRGPropertyDelegate::commitAndCloseEditor()
{
  if (auto* button = qobject_cast<QPushButton*>(sender()))
  {
    Q_EMIT commitData(button);
    Q_EMIT closeEditor(button);
  }
}

void QvrexCRGPropertyDelegate::showColorDialog() {}

void QvrexCRGPropertyDelegate::ComboBoxCurrentIndexChanged(int)
{
  if (auto* comboBox = qobject_cast<QComboBox*>(sender()))
  {
    Q_EMIT commitData(comboBox);
    Q_EMIT closeEditor(comboBox);
  }
}

void QvrexCRGPropertyDelegate::SpinBoxValueChanged(const QString&)
{
  // QSpinBox and QDoubleSpinBox are siblings under QAbstractSpinBox, neither derived from the
  // other, so each needs its own cast.
  QWidget* spinBox = qobject_cast<QSpinBox*>(sender());
  if (spinBox == nullptr)
  {
    spinBox = qobject_cast<QDoubleSpinBox*>(sender());
  }
  if (spinBox != nullptr)
  {
    Q_EMIT commitData(spinBox);
    Q_EMIT closeEditor(spinBox);
  }
}
