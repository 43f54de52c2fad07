#ifndef QVREX_PRECISE_DOUBLE_DELEGATE_H
#define QVREX_PRECISE_DOUBLE_DELEGATE_H

#include "vrexModelFitUIExports.h"

#include <QLocale>
#include <QString>
#include <QStyledItemDelegate>

class QLineEdit;

/** Number cells that keep every digit: the cell shows the shortest text that reads back as the
 * stored double (0.005, 1e-06, 0.123456789), and its editor is a line edit that starts with that
 * text and writes the double the user typed, unrounded, with the edit role. An untouched edit thus
 * leaves the stored value as it was. Text that is no number (in the locale of the editor, or with
 * a point as decimal separator) changes nothing. Cells whose data is no number get the standard
 * behaviour. The helpers do the same for other delegates. */
class VREXMODELFITUI_EXPORT QvrexPreciseDoubleDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  explicit QvrexPreciseDoubleDelegate(QObject* parent = nullptr);

  QString displayText(const QVariant& value, const QLocale& locale) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

  /** Whether the cell holds a floating-point number. */
  static bool IsDoubleCell(const QModelIndex& index);
  /** The shortest text of value that reads back as value in locale (no group separators). */
  static QString PreciseText(double value, const QLocale& locale);
  /** The line edit of a number cell (object name "preciseDoubleEditor"). */
  static QLineEdit* CreatePreciseEditor(QWidget* parent);
  static void SetPreciseEditorValue(QLineEdit* editor, double value);
  /** The number of the editor's text; false when it is none. */
  static bool PreciseEditorValue(const QLineEdit* editor, double& value);
};

#endif
