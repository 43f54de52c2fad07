// A small list model on QvrexAbstractDataStorageModel, checked by
// QAbstractItemModelTester while nodes are added, changed and removed from
// the GUI thread and from a pool thread; and the combo box following a
// storage.
#include "QvrexAbstractDataStorageModel.h"
#include "QvrexDataStorageComboBox.h"

#include <vrexNodePredicateFunction.h>
#include <vrexStandaloneDataStorage.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace
{
// The storage's nodes that pass the predicate, by name.
class NodeListModel : public QvrexAbstractDataStorageModel
{
public:
  // Valid only for top-level cells that exist; the tester also asks for places outside the list.
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
  {
    return !parent.isValid() && column == 0 && row >= 0 && row < m_Nodes.size() ? createIndex(row, column)
                                                                                  : QModelIndex();
  }
  QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }
  // No rows below a valid parent: this keeps the list flat.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_Nodes.size(); }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
  QVariant data(const QModelIndex& index, int role) const override
  {
    if (!index.isValid() || role != Qt::DisplayRole)
      return QVariant();
    return QString::fromStdString(m_Nodes[index.row()]->GetName());
  }

  QStringList Names() const
  {
    QStringList names;
    for (int row = 0; row < rowCount(); ++row)
      names << data(index(row, 0), Qt::DisplayRole).toString();
    return names;
  }
  // The thread of each node callback, in order of arrival, for the test to compare with the GUI
  // thread.
  std::vector<Qt::HANDLE> threads;

protected:
  void DataStorageChanged() override { Reset(); }
  void NodePredicateChanged() override { Reset(); }
  // A node that the predicate refuses or that already has a row is skipped, so each node is listed
  // once.
  void NodeAdded(const vrex::DataNode* node) override
  {
    threads.push_back(QThread::currentThreadId());
    if (!Accepts(node) || m_Nodes.contains(const_cast<vrex::DataNode*>(node)))
      return;
    // New nodes go to the end. The announcement must come before the list changes, because views
    // and the tester read the old row count at that point.
    beginInsertRows(QModelIndex(), m_Nodes.size(), m_Nodes.size());
    m_Nodes.append(const_cast<vrex::DataNode*>(node));
    endInsertRows();
  }
  // Only redraws the row. The predicate is not asked again, so a rename neither adds nor drops a
  // node here until the next Reset.
  void NodeChanged(const vrex::DataNode* node) override
  {
    threads.push_back(QThread::currentThreadId());
    const int row = m_Nodes.indexOf(const_cast<vrex::DataNode*>(node));
    if (row >= 0)
      emit dataChanged(index(row, 0), index(row, 0));
  }
  void NodeRemoved(const vrex::DataNode* node) override
  {
    threads.push_back(QThread::currentThreadId());
    const int row = m_Nodes.indexOf(const_cast<vrex::DataNode*>(node));
    if (row < 0)
      return;
    // First and last row are the same: one row goes.
    beginRemoveRows(QModelIndex(), row, row);
    m_Nodes.removeAt(row);
    endRemoveRows();
  }

private:
  bool Accepts(const vrex::DataNode* node) const { return !GetNodePredicate() || GetNodePredicate()->CheckNode(node); }
  // Rebuilds the list from the storage, in the order GetAll gives. Without a storage the list ends
  // up empty, which the end of the first test relies on.
  void Reset()
  {
    beginResetModel();
    m_Nodes.clear();
    if (const auto storage = GetDataStorage())
    {
      const auto all = storage->GetAll();
      for (const auto& node : all->CastToSTLConstContainer())
        if (Accepts(node))
          m_Nodes.append(node);
    }
    endResetModel();
  }
  QList<vrex::DataNode::Pointer> m_Nodes;
};

// The node belongs to no storage yet.
vrex::DataNode::Pointer Named(const std::string& name)
{
  auto node = vrex::DataNode::New();
  node->SetName(name);
  return node;
}

// Takes one model through four phases: a change in the GUI thread, changes from a pool thread, a
// predicate, and the death of the storage.
TEST(QvrexAbstractDataStorageModel, TesterStaysSilentWhileNodesComeAndGoFromTwoThreads)
{
  auto storage = vrex::StandaloneDataStorage::New();
  NodeListModel model;
  // Created before the first change so that it sees them all; in Fatal mode an inconsistent model
  // ends the test run at once.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.SetDataStorage(storage);
  const auto first = Named("first");
  storage->Add(first);
  // A change made in the GUI thread arrives at once, without the event loop.
  EXPECT_EQ(QStringList({ "first" }), model.Names());

  // From a pool thread: the model hears of it in the GUI thread only.
  QList<vrex::DataNode::Pointer> pooled;
  for (int i = 0; i < 5; ++i)
    pooled << Named("pooled " + std::to_string(i));
  // The lambda captures locals by reference, which holds because waitForFinished returns only
  // after it has run. The wait blocks the GUI thread without handling its events, so the notices
  // are still queued afterwards.
  QtConcurrent::run([&] {
    for (const auto& node : pooled)
      storage->Add(node);
    pooled[1]->SetName("renamed");
    storage->Remove(pooled[2]);
    storage->Remove(first);
  }).waitForFinished();
  EXPECT_EQ(QStringList({ "first" }), model.Names()) << "nothing may arrive before the event loop runs";
  // Runs the event loop for up to 5 seconds until the names match. Five nodes were added, "pooled
  // 2" and "first" were removed, and the renamed node keeps its row between its neighbours.
  QTRY_COMPARE_WITH_TIMEOUT(model.Names(), QStringList({ "pooled 0", "renamed", "pooled 3", "pooled 4" }), 5000);
  for (Qt::HANDLE id : model.threads)
    EXPECT_EQ(QThread::currentThreadId(), id);

  // GUI thread again, with a predicate.
  model.SetNodePredicate(vrex::NodePredicateFunction::New(
    [](const vrex::DataNode* node) { return node->GetName().rfind("pooled", 0) == 0; }));
  // The predicate tests for a name starting with "pooled", so "renamed" drops out.
  EXPECT_EQ(QStringList({ "pooled 0", "pooled 3", "pooled 4" }), model.Names());
  storage->Remove(pooled[3]);
  storage->Add(Named("pooled 9"));
  // Index 3 of the list is "pooled 3", which leaves; "pooled 9" is appended at the end.
  EXPECT_EQ(QStringList({ "pooled 0", "pooled 4", "pooled 9" }), model.Names());

  // The storage dies: the model is emptied and keeps working.
  storage = nullptr;
  // Lets queued notices arrive. The test has given up its reference to the storage, and the model
  // must not keep it alive.
  QCoreApplication::processEvents();
  EXPECT_FALSE(model.GetDataStorage());
  EXPECT_EQ(QStringList(), model.Names());
}

// Checks the items, the selection and the number of selection signals together, since a change of
// the items must not by itself count as a change of the selection.
TEST(QvrexDataStorageComboBox, FollowsAddsRemovalsAndRenames)
{
  auto storage = vrex::StandaloneDataStorage::New();
  const auto a = Named("img a");
  const auto skip = Named("other");
  storage->Add(a);
  storage->Add(skip);
  QvrexDataStorageComboBox box(storage, vrex::NodePredicateFunction::New([](const vrex::DataNode* node) {
                                 return node->GetName().rfind("img", 0) == 0;
                               }));
  box.SetAutoSelectNewItems(false);
  QSignalSpy spy(&box, &QvrexDataStorageComboBox::OnSelectionChanged);
  // "other" does not start with "img" and gets no item. With automatic selection off, the one item
  // present is not selected either.
  ASSERT_EQ(1, box.count());
  EXPECT_EQ("img a", box.itemText(0));
  EXPECT_EQ(nullptr, box.GetSelectedNode());

  box.SetSelectedNode(a);
  ASSERT_EQ(1, spy.count());
  EXPECT_EQ(a.GetPointer(), spy.last().at(0).value<const vrex::DataNode*>());

  const auto b = Named("img b");
  storage->Add(b);
  EXPECT_EQ(2, box.count());
  EXPECT_EQ(a, box.GetSelectedNode()) << "no auto-selection";
  // Still the one signal from selecting the first node.
  EXPECT_EQ(1, spy.count());

  b->SetName("img b renamed");
  EXPECT_EQ("img b renamed", box.itemText(1));
  // A rename can move a node across the predicate in both directions: "other" becomes "img now"
  // and makes three items, then the second node loses its prefix and two remain.
  skip->SetName("img now");
  EXPECT_EQ(3, box.count());
  b->SetName("gone from the predicate");
  EXPECT_EQ(2, box.count());

  box.SetAutoSelectNewItems(true);
  const auto c = Named("img c");
  storage->Add(c);
  EXPECT_EQ(c, box.GetSelectedNode());
  // The second signal comes from the automatic selection of the new node.
  ASSERT_EQ(2, spy.count());

  storage->Remove(c);
  // Removing the selected node leaves nothing selected instead of moving on to a neighbour, and
  // the third signal carries a null node.
  EXPECT_EQ(nullptr, box.GetSelectedNode());
  ASSERT_EQ(3, spy.count());
  EXPECT_EQ(nullptr, spy.last().at(0).value<const vrex::DataNode*>());
}
} // namespace
