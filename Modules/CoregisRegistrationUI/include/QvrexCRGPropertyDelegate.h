#ifndef QVREX_CRG_PROPERTY_DELEGATE_H
#define QVREX_CRG_PROPERTY_DELEGATE_H

#include "vrexCoregisRegistrationUIExports.h"

#include <QStyledItemDelegate>

/** Item delegate for tables of property values: picks the editor by the type of a cell's edit
 * value (int, float, string list; a read-only label for cells without edit value; the standard
 * editor otherwise), fills it from the model, writes it back, and commits on every release of a
 * key or mouse button, wheel turn and focus entry. Stateless. GUI thread only. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexCRGPropertyDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  explicit QvrexCRGPropertyDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

protected:
  bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
  void commitAndCloseEditor();
  void showColorDialog();
  void ComboBoxCurrentIndexChanged(int index);
  void SpinBoxValueChanged(const QString& value);
};

#endif
