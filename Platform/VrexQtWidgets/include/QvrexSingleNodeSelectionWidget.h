#ifndef QVREXSINGLENODESELECTIONWIDGET_H
#define QVREXSINGLENODESELECTIONWIDGET_H

#include "QvrexAbstractNodeSelectionWidget.h"

class QPushButton;

// Selection of one node: a button showing the selected node's name with its
// descriptor icon, else the empty info (optional selection) or the invalid
// info (mandatory selection); at least 40 pixels high. A click opens a
// dialog titled by the pop-up title, with the pop-up hint, that lists the
// selectable nodes; its choice goes through SetCurrentSelection (an
// optional selection can also be cleared there). GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexSingleNodeSelectionWidget : public QvrexAbstractNodeSelectionWidget
{
  Q_OBJECT

public:
  explicit QvrexSingleNodeSelectionWidget(QWidget* parent = nullptr);
  ~QvrexSingleNodeSelectionWidget() override;

  // Null when nothing is selected.
  vrex::DataNode::Pointer GetSelectedNode() const;
  // The text and icon shown.
  QString GetDisplayedText() const;
  QIcon GetDisplayedIcon() const;

public Q_SLOTS:
  // Opens the selection dialog (also on a click).
  void OpenSelectionDialog();

protected:
  void UpdateInfo() override;

private:
  QPushButton* m_Button;
};

#endif
