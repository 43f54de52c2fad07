#ifndef QVREXDATASTORAGECOMBOBOX_H
#define QVREXDATASTORAGECOMBOBOX_H

#include "vrexQtWidgetsMetaTypes.h"

#include <vrexDataStorage.h>
#include <vrexNodePredicateBase.h>

#include <QComboBox>

class QvrexDataStorageConnection;

// A combo box of the storage's nodes that fulfil a predicate, in storage
// order, shown by name with their descriptor icons. It follows additions,
// removals and renames (a node that stops matching leaves the box). A new
// node becomes the current one only with SetAutoSelectNewItems(true);
// otherwise the current node stays (none while none is chosen).
// OnSelectionChanged tells every change of the current node (null: none).
// The storage is held weakly; its messages are handled in the GUI thread.
// GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexDataStorageComboBox : public QComboBox
{
  Q_OBJECT

public:
  explicit QvrexDataStorageComboBox(QWidget* parent = nullptr);
  QvrexDataStorageComboBox(vrex::DataStorage* dataStorage,
                           const vrex::NodePredicateBase* predicate,
                           QWidget* parent = nullptr);
  ~QvrexDataStorageComboBox() override;

  void SetDataStorage(vrex::DataStorage* dataStorage);
  vrex::DataStorage::Pointer GetDataStorage() const;
  void SetPredicate(const vrex::NodePredicateBase* predicate);
  const vrex::NodePredicateBase* GetPredicate() const;
  void SetAutoSelectNewItems(bool autoSelect);
  bool GetAutoSelectNewItems() const { return m_AutoSelectNewItems; }

  // Null when none is current.
  vrex::DataNode::Pointer GetSelectedNode() const;
  vrex::DataNode::Pointer GetNode(int index) const;
  int Find(const vrex::DataNode* node) const;

public Q_SLOTS:
  // A node not in the box makes none current.
  void SetSelectedNode(const vrex::DataNode::Pointer& node);

Q_SIGNALS:
  void OnSelectionChanged(const vrex::DataNode* node);

private:
  void Rebuild();
  bool Matches(const vrex::DataNode* node) const;
  void InsertNode(const vrex::DataNode* node);
  void OnNodeAdded(const vrex::DataNode* node);
  void OnNodeChanged(const vrex::DataNode* node);
  void OnNodeRemoved(const vrex::DataNode* node);
  void OnCurrentIndexChanged(int index);

  QvrexDataStorageConnection* m_Connection;
  vrex::NodePredicateBase::ConstPointer m_Predicate;
  QList<vrex::DataNode::Pointer> m_Nodes;
  bool m_AutoSelectNewItems = false;
  const vrex::DataNode* m_Announced = nullptr;
};

#endif
