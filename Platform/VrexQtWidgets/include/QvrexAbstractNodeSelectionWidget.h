#ifndef QVREXABSTRACTNODESELECTIONWIDGET_H
#define QVREXABSTRACTNODESELECTIONWIDGET_H

#include "vrexQtWidgetsMetaTypes.h"

#include <vrexDataStorage.h>
#include <vrexNodePredicateBase.h>

#include <QList>
#include <QWidget>

class QvrexDataStorageConnection;

// Base of widgets that let the user select nodes of a data storage that
// fulfil a predicate. The storage is held weakly; its messages are handled
// in the GUI thread (re-posted there when sent in another thread).
//
// The selection rules:
// - CurrentSelectionChanged is emitted synchronously, within the call that
//   changed the selection, and only when the selection really changed (so a
//   connected slot may set the selection of another widget, nested).
// - SetCurrentSelection ignores null entries, repeated entries, nodes that
//   fail the predicate (or are invisible while only visible nodes may be
//   selected) and nodes that are not in the storage.
// - Changing the predicate (or the visibility rule) drops selected nodes
//   that no longer match; so does a change of a selected node.
// - A selected node removed from the storage is dropped, and a storage that
//   dies empties the selection; another storage keeps only its own nodes.
// - Nothing is selected automatically, unless SetAutoSelectNewNodes(true):
//   then a matching node added to the storage while nothing is selected is
//   taken.
// - "helper object" nodes are offered like any other unless the predicate
//   excludes them.
// GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexAbstractNodeSelectionWidget : public QWidget
{
  Q_OBJECT

public:
  using NodeList = QList<vrex::DataNode::Pointer>;

  explicit QvrexAbstractNodeSelectionWidget(QWidget* parent = nullptr);
  ~QvrexAbstractNodeSelectionWidget() override;

  void SetDataStorage(vrex::DataStorage* dataStorage);
  vrex::DataStorage::Pointer GetDataStorage() const;
  // Null: every node.
  void SetNodePredicate(const vrex::NodePredicateBase* predicate);
  const vrex::NodePredicateBase* GetNodePredicate() const;

  NodeList GetSelectedNodes() const;
  // The storage's nodes that may be selected, in storage order.
  NodeList GetSelectableNodes() const;
  bool IsSelectable(const vrex::DataNode* node) const;

  void SetSelectionIsOptional(bool isOptional);
  bool GetSelectionIsOptional() const { return m_SelectionIsOptional; }
  void SetSelectOnlyVisibleNodes(bool selectOnlyVisibleNodes);
  bool GetSelectOnlyVisibleNodes() const { return m_SelectOnlyVisibleNodes; }
  void SetAutoSelectNewNodes(bool autoSelect);
  bool GetAutoSelectNewNodes() const { return m_AutoSelectNewNodes; }

  void SetInvalidInfo(QString info);
  QString GetInvalidInfo() const { return m_InvalidInfo; }
  void SetEmptyInfo(QString info);
  QString GetEmptyInfo() const { return m_EmptyInfo; }
  void SetPopUpTitel(QString title);
  QString GetPopUpTitel() const { return m_PopUpTitel; }
  void SetPopUpHint(QString hint);
  QString GetPopUpHint() const { return m_PopUpHint; }

public Q_SLOTS:
  void SetCurrentSelection(QList<vrex::DataNode::Pointer> selection);

Q_SIGNALS:
  void CurrentSelectionChanged(QList<vrex::DataNode::Pointer> nodes);

protected:
  // Called after every change of the selection, the infos or a selected
  // node, for subclasses to update what they show.
  virtual void UpdateInfo();

private:
  // Sets the selection to the filtered list; emits when it changed.
  void ApplySelection(const NodeList& candidates);
  void OnNodeAdded(const vrex::DataNode* node);
  void OnNodeChanged(const vrex::DataNode* node);
  void OnNodeRemoved(const vrex::DataNode* node);

  QvrexDataStorageConnection* m_Connection;
  vrex::NodePredicateBase::ConstPointer m_Predicate;
  NodeList m_Selection;
  bool m_SelectionIsOptional = true;
  bool m_SelectOnlyVisibleNodes = false;
  bool m_AutoSelectNewNodes = false;
  QString m_InvalidInfo;
  QString m_EmptyInfo;
  QString m_PopUpTitel;
  QString m_PopUpHint;
};

#endif
