/*
 * Displays and edits floating-point cells without rounding, and hands other cells to
 * QStyledItemDelegate. The virtual methods only decide which kind of cell they have; the static
 * helpers do the work, so another delegate can use them alone. Text is written and read with the
 * editor's own locale, which is what lets an untouched value survive the round trip.
 */
#include "QvrexPreciseDoubleDelegate.h"

#include <QDoubleValidator>
#include <QLineEdit>

#include <cmath>
#include <limits>

namespace
{
  // Works on a copy of the locale, so the caller's keeps its options. With it 12345.5 is written
  // "12345.5", not "12,345.5", in an English locale.
  QLocale WithoutGroupSeparators(QLocale locale)
  {
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
  }
} // namespace

QvrexPreciseDoubleDelegate::QvrexPreciseDoubleDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

bool QvrexPreciseDoubleDelegate::IsDoubleCell(const QModelIndex& index)
{
  const QVariant value = index.data(Qt::EditRole);
  return value.userType() == QMetaType::Double || value.userType() == QMetaType::Float;
}

QString QvrexPreciseDoubleDelegate::PreciseText(double value, const QLocale& locale)
{
  return WithoutGroupSeparators(locale).toString(value, 'g', QLocale::FloatingPointShortest);
}

QLineEdit* QvrexPreciseDoubleDelegate::CreatePreciseEditor(QWidget* parent)
{
  auto* editor = new QLineEdit(parent);
  // The name marks editors made here; setEditorData() and setModelData() use it to tell them from
  // a line edit the base class made for a text cell.
  editor->setObjectName("preciseDoubleEditor");
  editor->setFrame(false);
  // The validator keeps out what can never be a number; digits are not limited.
  auto* validator = new QDoubleValidator(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                                         std::numeric_limits<int>::max(), editor);
  // Scientific notation has to be allowed, since PreciseText() itself produces texts such as
  // "1e-06".
  validator->setNotation(QDoubleValidator::ScientificNotation);
  validator->setLocale(WithoutGroupSeparators(editor->locale()));
  editor->setValidator(validator);
  return editor;
}

void QvrexPreciseDoubleDelegate::SetPreciseEditorValue(QLineEdit* editor, double value)
{
  editor->setText(PreciseText(value, editor->locale()));
}

bool QvrexPreciseDoubleDelegate::PreciseEditorValue(const QLineEdit* editor, double& value)
{
  const QString text = editor->text().trimmed();
  bool ok = false;
  // The editor's locale is tried first, as the text was written with it; the C locale is the
  // second attempt. An empty text or an unfinished "1e" fails both, and value is then left
  // untouched.
  double number = WithoutGroupSeparators(editor->locale()).toDouble(text, &ok);
  if (!ok)
    number = QLocale::c().toDouble(text, &ok);
  // "inf" and "nan" can convert successfully, so the conversion flag alone would let them through.
  if (!ok || !std::isfinite(number))
    return false;
  value = number;
  return true;
}

QString QvrexPreciseDoubleDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
  // No index is passed here, so the type of the display value decides instead of IsDoubleCell().
  if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float)
    return PreciseText(value.toDouble(), locale);
  return QStyledItemDelegate::displayText(value, locale);
}

QWidget* QvrexPreciseDoubleDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
  // The standard editor for a double is a spin box with two decimals, which could not hold 0.005.
  if (IsDoubleCell(index))
    return CreatePreciseEditor(parent);
  return QStyledItemDelegate::createEditor(parent, option, index);
}

void QvrexPreciseDoubleDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (line != nullptr && line->objectName() == "preciseDoubleEditor" && IsDoubleCell(index))
  {
    SetPreciseEditorValue(line, index.data(Qt::EditRole).toDouble());
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void QvrexPreciseDoubleDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                              const QModelIndex& index) const
{
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (line != nullptr && line->objectName() == "preciseDoubleEditor" && IsDoubleCell(index))
  {
    double value = 0.0;
    // On unreadable text the model is not called at all, so it keeps its value and reports no
    // change.
    if (PreciseEditorValue(line, value))
      model->setData(index, value, Qt::EditRole);
    return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}
