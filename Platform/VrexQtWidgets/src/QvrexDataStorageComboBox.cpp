/*
 * Lists the nodes of a data storage that match a predicate in a combo box and follows the
 * storage's events. m_Nodes runs parallel to the items, so an index means the same node in both,
 * and each insertion or removal has to touch both. List changes are made with the box's signals
 * blocked; afterwards OnCurrentIndexChanged is called by hand and emits OnSelectionChanged if
 * another node is now selected.
 */
#include "QvrexDataStorageComboBox.h"

#include "QvrexDataStorageConnection.h"
#include "QvrexNodeDescriptorManager.h"

#include <QSignalBlocker>

#include <algorithm>

QvrexDataStorageComboBox::QvrexDataStorageComboBox(QWidget* parent)
  : QvrexDataStorageComboBox(nullptr, nullptr, parent)
{
}

QvrexDataStorageComboBox::QvrexDataStorageComboBox(vrex::DataStorage* dataStorage,
                                                   const vrex::NodePredicateBase* predicate,
                                                   QWidget* parent)
  : QComboBox(parent)
  , m_Predicate(predicate)
{
  vrex::RegisterQtWidgetsMetaTypes();
  m_Connection = new QvrexDataStorageConnection(
    this,
    { [this](const vrex::DataNode* node) { OnNodeAdded(node); },
      [this](const vrex::DataNode* node) { OnNodeChanged(node); },
      [this](const vrex::DataNode* node) { OnNodeRemoved(node); },
      [this] { Rebuild(); } });
  connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &QvrexDataStorageComboBox::OnCurrentIndexChanged);
  // Comes after the connection is created, as SetDataStorage uses it at once, even for a null
  // storage.
  SetDataStorage(dataStorage);
}

QvrexDataStorageComboBox::~QvrexDataStorageComboBox()
{
  // Ends the callbacks while m_Nodes and the combo box they work on still exist.
  delete m_Connection;
}

void QvrexDataStorageComboBox::SetDataStorage(vrex::DataStorage* dataStorage)
{
  m_Connection->SetDataStorage(dataStorage);
  // There is no test for an unchanged storage, so setting the same one again also refills the
  // list.
  Rebuild();
}

vrex::DataStorage::Pointer QvrexDataStorageComboBox::GetDataStorage() const
{
  return m_Connection->GetDataStorage();
}

void QvrexDataStorageComboBox::SetPredicate(const vrex::NodePredicateBase* predicate)
{
  m_Predicate = predicate;
  Rebuild();
}

const vrex::NodePredicateBase* QvrexDataStorageComboBox::GetPredicate() const
{
  return m_Predicate;
}

void QvrexDataStorageComboBox::SetAutoSelectNewItems(bool autoSelect)
{
  m_AutoSelectNewItems = autoSelect;
}

vrex::DataNode::Pointer QvrexDataStorageComboBox::GetNode(int index) const
{
  // Covers the -1 that currentIndex returns when nothing is selected.
  return index >= 0 && index < m_Nodes.size() ? m_Nodes[index] : nullptr;
}

vrex::DataNode::Pointer QvrexDataStorageComboBox::GetSelectedNode() const
{
  return GetNode(currentIndex());
}

// Compares by pointer. The -1 for an unlisted or null node can go straight to setCurrentIndex,
// where it means no selection.
int QvrexDataStorageComboBox::Find(const vrex::DataNode* node) const
{
  for (int i = 0; i < m_Nodes.size(); ++i)
    if (m_Nodes[i].GetPointer() == node)
      return i;
  return -1;
}

void QvrexDataStorageComboBox::SetSelectedNode(const vrex::DataNode::Pointer& node)
{
  setCurrentIndex(Find(node));
}

bool QvrexDataStorageComboBox::Matches(const vrex::DataNode* node) const
{
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  return node && storage && storage->Exists(node) && (!m_Predicate || m_Predicate->CheckNode(node));
}

void QvrexDataStorageComboBox::InsertNode(const vrex::DataNode* node)
{
  vrex::DataNode::Pointer held(const_cast<vrex::DataNode*>(node));
  // In storage order: before the first listed node that comes later.
  int position = m_Nodes.size();
  if (const vrex::DataStorage::Pointer storage = GetDataStorage())
  {
    // This pointer has to stay in scope, since the container used below is a reference into the
    // set.
    const vrex::DataStorage::SetOfObjects::ConstPointer allNodes = storage->GetAll();
    const auto& all = allNodes->CastToSTLConstContainer();
    const auto rank = [&all](const vrex::DataNode* n) {
      return static_cast<int>(std::find(all.begin(), all.end(), n) - all.begin());
    };
    // With A, B, C, D in the storage and A, D listed, C has rank 2. A (0) is passed, D (3) is
    // greater, so C goes to position 1. A node missing from the storage ranks behind the others
    // and is appended.
    const int own = rank(node);
    for (int i = 0; i < m_Nodes.size(); ++i)
      if (rank(m_Nodes[i]) > own)
      {
        position = i;
        break;
      }
  }
  m_Nodes.insert(position, held);
  insertItem(position, QvrexNodeDescriptorManager::GetInstance()->GetDescriptor(node)->GetIcon(node),
             QString::fromStdString(node->GetName()));
}

void QvrexDataStorageComboBox::Rebuild()
{
  // Taken before the list is cleared, as the index means nothing afterwards.
  const vrex::DataNode::Pointer current = GetSelectedNode();
  {
    const QSignalBlocker blocker(this);
    QComboBox::clear();
    m_Nodes.clear();
    if (const vrex::DataStorage::Pointer storage = GetDataStorage())
    {
      const vrex::DataStorage::SetOfObjects::ConstPointer all = storage->GetAll();
      for (const vrex::DataNode::Pointer& node : all->CastToSTLConstContainer())
        if (Matches(node))
          InsertNode(node);
    }
    // Also undoes Qt's own choice of the first item put into an empty box. If the former node is
    // no longer listed, nothing is selected.
    setCurrentIndex(Find(current));
  }
  OnCurrentIndexChanged(currentIndex());
}

void QvrexDataStorageComboBox::OnNodeAdded(const vrex::DataNode* node)
{
  // A posted message can arrive after Rebuild has already listed its node; the second test
  // prevents a double entry.
  if (!Matches(node) || Find(node) >= 0)
    return;
  const vrex::DataNode::Pointer current = GetSelectedNode();
  {
    const QSignalBlocker blocker(this);
    InsertNode(node);
    // Without auto-selection the former node is looked up again, because the insertion may have
    // shifted its index.
    setCurrentIndex(m_AutoSelectNewItems ? Find(node) : Find(current));
  }
  OnCurrentIndexChanged(currentIndex());
}

void QvrexDataStorageComboBox::OnNodeChanged(const vrex::DataNode* node)
{
  const int index = Find(node);
  if (index < 0)
  {
    // A node may come to match (say, by a new name).
    if (Matches(node))
      OnNodeAdded(node);
    return;
  }
  if (!Matches(node))
  {
    OnNodeRemoved(node);
    return;
  }
  // The item keeps its place, since the order depends on the storage and not on the name.
  setItemText(index, QString::fromStdString(node->GetName()));
  setItemIcon(index, QvrexNodeDescriptorManager::GetInstance()->GetDescriptor(node)->GetIcon(node));
}

void QvrexDataStorageComboBox::OnNodeRemoved(const vrex::DataNode* node)
{
  const int index = Find(node);
  if (index < 0)
    return;
  const vrex::DataNode::Pointer current = GetSelectedNode();
  {
    const QSignalBlocker blocker(this);
    m_Nodes.removeAt(index);
    removeItem(index);
    // Qt would move on to a neighbouring item; removing the selected node leaves the box without a
    // selection instead.
    setCurrentIndex(current.GetPointer() == node ? -1 : Find(current));
  }
  OnCurrentIndexChanged(currentIndex());
}

void QvrexDataStorageComboBox::OnCurrentIndexChanged(int index)
{
  const vrex::DataNode* node = GetNode(index).GetPointer();
  // Compares nodes, not indices: if an insertion above moves the selected node from index 1 to 2,
  // nothing is emitted.
  if (node == m_Announced)
    return;
  // Set before the signal, so a slot that changes the box again is compared with the new node.
  m_Announced = node;
  emit OnSelectionChanged(node);
}
