/*
 * Presents the nodes of a data storage as a one-column tree, a derived node below a source of it
 * that has a row. Each row is an Item owned by its parent Item, under a root that is never shown.
 * Storage events compare whether a node should be shown with whether Find locates a row for it,
 * then insert, remove or refresh that row; a new storage, predicate or helper setting rebuilds the
 * tree. Model indexes carry raw Item pointers, so rows may change only between the model's begin
 * and end calls.
 */
#include "QvrexDataManagerModel.h"

#include "QvrexNodeDescriptorManager.h"

#include <vrexNodePredicateBase.h>

#include <algorithm>
#include <functional>

struct QvrexDataManagerModel::Item
{
  vrex::DataNode::Pointer node;
  // Not owning, and null only for the root. Ownership runs downwards through children, so
  // destroying an Item destroys its whole subtree.
  Item* parent = nullptr;
  std::vector<std::unique_ptr<Item>> children;

  // Searched for on each call rather than stored, because rows shift: the third child gives 2, and
  // 1 once the first child is erased.
  int Row() const
  {
    if (parent == nullptr)
      return 0;
    for (std::size_t i = 0; i < parent->children.size(); ++i)
    {
      if (parent->children[i].get() == this)
        return static_cast<int>(i);
    }
    return 0;
  }
};

QvrexDataManagerModel::QvrexDataManagerModel(QObject* parent)
  : QvrexAbstractDataStorageModel(parent), m_Root(std::make_unique<Item>())
{
}

QvrexDataManagerModel::~QvrexDataManagerModel() = default;

void QvrexDataManagerModel::SetShowHelperObjects(bool show)
{
  // An unchanged setting must not reach Rebuild, whose model reset costs attached views their
  // selection and expanded rows.
  if (show == m_ShowHelperObjects)
    return;
  m_ShowHelperObjects = show;
  Rebuild();
}

bool QvrexDataManagerModel::GetShowHelperObjects() const
{
  return m_ShowHelperObjects;
}

vrex::DataNode::Pointer QvrexDataManagerModel::GetNode(const QModelIndex& index) const
{
  if (!index.isValid())
    return nullptr;
  return static_cast<Item*>(index.internalPointer())->node;
}

QModelIndex QvrexDataManagerModel::GetIndex(const vrex::DataNode* node) const
{
  return IndexOf(Find(node));
}

QModelIndex QvrexDataManagerModel::index(int row, int column, const QModelIndex& parent) const
{
  if (column != 0 || row < 0)
    return {};
  // An invalid parent index stands for the root, so top-level rows are its children.
  Item* parentItem = parent.isValid() ? static_cast<Item*>(parent.internalPointer()) : m_Root.get();
  if (row >= static_cast<int>(parentItem->children.size()))
    return {};
  return createIndex(row, 0, parentItem->children[row].get());
}

QModelIndex QvrexDataManagerModel::parent(const QModelIndex& child) const
{
  if (!child.isValid())
    return {};
  Item* item = static_cast<Item*>(child.internalPointer());
  // For a top-level row the parent Item is the root, which IndexOf turns into the invalid index Qt
  // expects there.
  return IndexOf(item->parent);
}

int QvrexDataManagerModel::rowCount(const QModelIndex& parent) const
{
  if (parent.column() > 0)
    return 0;
  const Item* item = parent.isValid() ? static_cast<Item*>(parent.internalPointer()) : m_Root.get();
  return static_cast<int>(item->children.size());
}

int QvrexDataManagerModel::columnCount(const QModelIndex&) const
{
  return 1;
}

QVariant QvrexDataManagerModel::data(const QModelIndex& index, int role) const
{
  const vrex::DataNode::Pointer node = GetNode(index);
  if (!node)
    return {};
  switch (role)
  {
    case Qt::DisplayRole:
    case Qt::EditRole: return QString::fromStdString(node->GetName());
    case Qt::ToolTipRole:
    {
      const vrex::BaseData* data = node->GetData();
      return QString("%1 (%2)").arg(QString::fromStdString(node->GetName()),
                                    data ? QString(data->GetNameOfClass()) : QString("no data"));
    }
    case Qt::CheckStateRole: return node->IsVisible() ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
    {
      QvrexNodeDescriptor* descriptor = QvrexNodeDescriptorManager::GetInstance()->GetDescriptor(node);
      return descriptor ? descriptor->GetIcon(node) : QIcon();
    }
    default: return {};
  }
}

bool QvrexDataManagerModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  const vrex::DataNode::Pointer node = GetNode(index);
  if (!node)
    return false;
  if (role == Qt::EditRole)
  {
    // An empty name is refused and the node keeps its old one.
    const QString name = value.toString();
    if (name.isEmpty())
      return false;
    node->SetName(name.toStdString());
  }
  else if (role == Qt::CheckStateRole)
  {
    // Only a full check shows the node; a partial check counts as hidden.
    node->SetVisibility(static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked);
  }
  else
  {
    return false;
  }
  // The storage's change message usually says so too; a node changed
  // outside a storage (or re-posted later) is shown at once all the same.
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags QvrexDataManagerModel::flags(const QModelIndex& index) const
{
  if (!index.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
}

QVariant QvrexDataManagerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return QString("Name");
  return {};
}

void QvrexDataManagerModel::DataStorageChanged()
{
  Rebuild();
}

void QvrexDataManagerModel::NodePredicateChanged()
{
  Rebuild();
}

void QvrexDataManagerModel::NodeAdded(const vrex::DataNode* node)
{
  // The Find test keeps a node to one row when it is reported again.
  if (IsShown(node) && Find(node) == nullptr)
    Insert(node);
}

void QvrexDataManagerModel::NodeChanged(const vrex::DataNode* node)
{
  Item* item = Find(node);
  // A property change can move a node in or out of view: with helper objects hidden, setting
  // "helper object" to true takes its row away, and setting it back to false inserts it again.
  const bool shown = IsShown(node);
  if (item != nullptr && !shown)
    RemoveItem(item, nullptr);
  else if (item == nullptr && shown)
    Insert(node);
  else if (item != nullptr)
  {
    const QModelIndex index = IndexOf(item);
    emit dataChanged(index, index);
  }
}

void QvrexDataManagerModel::NodeRemoved(const vrex::DataNode* node)
{
  if (Item* item = Find(node))
    RemoveItem(item, node);
}

bool QvrexDataManagerModel::IsShown(const vrex::DataNode* node) const
{
  if (node == nullptr)
    return false;
  // A node without the property, or with it set to false, is no helper and goes on to the
  // predicate.
  bool helper = false;
  if (!m_ShowHelperObjects && node->GetBoolProperty("helper object", helper) && helper)
    return false;
  const vrex::NodePredicateBase* predicate = GetNodePredicate();
  return predicate == nullptr || predicate->CheckNode(node);
}

QvrexDataManagerModel::Item* QvrexDataManagerModel::Find(const vrex::DataNode* node) const
{
  if (node == nullptr)
    return nullptr;
  // Depth-first over the whole tree, so the cost grows with the number of rows. A std::function is
  // used because the lambda has to call itself.
  std::function<Item*(Item*)> search = [&](Item* item) -> Item*
  {
    for (const auto& child : item->children)
    {
      if (child->node.GetPointer() == node)
        return child.get();
      if (Item* found = search(child.get()))
        return found;
    }
    return nullptr;
  };
  return search(m_Root.get());
}

QModelIndex QvrexDataManagerModel::IndexOf(Item* item) const
{
  if (item == nullptr || item == m_Root.get())
    return {};
  return createIndex(item->Row(), 0, item);
}

void QvrexDataManagerModel::Insert(const vrex::DataNode* node)
{
  Item* parent = m_Root.get();
  if (const vrex::DataStorage::Pointer storage = GetDataStorage())
  {
    // The first source that has a row becomes the parent. With sources A and B of which only B is
    // shown, the node goes below B; with neither shown it goes to the top level.
    const auto sources = storage->GetSources(node, nullptr, true);
    for (auto it = sources->Begin(); it != sources->End(); ++it)
    {
      if (Item* sourceItem = Find(it->Value()))
      {
        parent = sourceItem;
        break;
      }
    }
  }
  // New rows go last: with two children present, the new row is 2. It must be announced before
  // push_back, as views still count the old rows then.
  const int row = static_cast<int>(parent->children.size());
  beginInsertRows(IndexOf(parent), row, row);
  auto item = std::make_unique<Item>();
  // Events hand over const nodes, but setData renames and hides nodes through the Item, so it
  // keeps a non-const pointer.
  item->node = const_cast<vrex::DataNode*>(node);
  item->parent = parent;
  parent->children.push_back(std::move(item));
  endInsertRows();
}

void QvrexDataManagerModel::RemoveItem(Item* item, const vrex::DataNode* leaving)
{
  // The rows below go with it; their nodes come back under another shown
  // source (or at the top) when they are still in the storage.
  std::vector<vrex::DataNode::Pointer> descendants;
  // Parents are collected before their children. When A goes from a chain A, B, C, B is inserted
  // again first and C can then find its row below B.
  std::function<void(Item*)> collect = [&](Item* i)
  {
    for (const auto& child : i->children)
    {
      descendants.push_back(child->node);
      collect(child.get());
    }
  };
  collect(item);

  Item* parent = item->parent;
  // The row is read first because the erase destroys the Item and everything below it; after that
  // only the collected node pointers may be used.
  const int row = item->Row();
  beginRemoveRows(IndexOf(parent), row, row);
  parent->children.erase(parent->children.begin() + row);
  endRemoveRows();

  const vrex::DataStorage::Pointer storage = GetDataStorage();
  for (const auto& node : descendants)
  {
    // The leaving node is skipped whatever Exists answers, and Find skips nodes that already have
    // a row again.
    if (node.GetPointer() != leaving && storage && storage->Exists(node) && IsShown(node) && !Find(node))
      Insert(node);
  }
}

void QvrexDataManagerModel::Rebuild()
{
  beginResetModel();
  // Destroys the old Items, so indexes from before the reset must not be used. The nodes are
  // inserted after the reset has ended, which makes views get a rowsInserted signal for each.
  // Without a storage the tree stays empty.
  m_Root = std::make_unique<Item>();
  endResetModel();
  if (const vrex::DataStorage::Pointer storage = GetDataStorage())
  {
    const auto all = storage->GetAll();
    for (auto it = all->Begin(); it != all->End(); ++it)
    {
      if (IsShown(it->Value()))
        Insert(it->Value());
    }
  }
}
