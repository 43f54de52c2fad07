#ifndef QVREXDATAMANAGERMODEL_H
#define QVREXDATAMANAGERMODEL_H

#include "vrexWorkbenchHostExports.h"

#include "QvrexAbstractDataStorageModel.h"

#include <memory>
#include <vector>

// The data manager's tree of a data storage: one row per node, below its
// first direct source that is shown (GetSources(node, nullptr, true)), in
// the storage's order. Column 0 holds the editable name, the descriptor
// icon and a check box for the node's "visible" property. Nodes with
// "helper object" true are left out unless ShowHelperObjects is on, as are
// nodes the predicate rejects. GUI thread only.
class VREXWORKBENCHHOST_EXPORT QvrexDataManagerModel : public QvrexAbstractDataStorageModel
{
  Q_OBJECT

public:
  explicit QvrexDataManagerModel(QObject* parent = nullptr);
  ~QvrexDataManagerModel() override;

  void SetShowHelperObjects(bool show);
  bool GetShowHelperObjects() const;

  // The node of an index (null for an invalid one).
  vrex::DataNode::Pointer GetNode(const QModelIndex& index) const;
  // The index of a node (invalid when it is not shown).
  QModelIndex GetIndex(const vrex::DataNode* node) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
  void DataStorageChanged() override;
  void NodePredicateChanged() override;
  void NodeAdded(const vrex::DataNode* node) override;
  void NodeChanged(const vrex::DataNode* node) override;
  void NodeRemoved(const vrex::DataNode* node) override;

private:
  struct Item;

  bool IsShown(const vrex::DataNode* node) const;
  Item* Find(const vrex::DataNode* node) const;
  QModelIndex IndexOf(Item* item) const;
  void Insert(const vrex::DataNode* node);
  void RemoveItem(Item* item, const vrex::DataNode* leaving);
  void Rebuild();

  std::unique_ptr<Item> m_Root;
  bool m_ShowHelperObjects = false;
};

#endif
