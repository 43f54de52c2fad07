/*
 * Supplies the convenience operations of a data storage on top of GetAll and the basic Add and
 * Remove. Calls with a single parent or a whole set are passed on to those basic forms, and the
 * queries go through the set from GetAll in its order. A null condition accepts every node.
 */
#include "vrexDataStorage.h"

#include "vrexException.h"
#include "vrexNodePredicateBase.h"

namespace vrex
{
DataStorage::DataStorage() = default;

DataStorage::~DataStorage() = default;

// A null parent becomes an empty set of parents, not a set holding null.
void DataStorage::Add(DataNode* node, DataNode* parent)
{
  auto parents = SetOfObjects::New();
  if (parent)
    parents->push_back(parent);
  Add(node, parents.GetPointer());
}

void DataStorage::Remove(const SetOfObjects* nodes)
{
  if (!nodes)
    return;
  // Copy first: removing may release the container's last other owner.
  std::vector<DataNode::Pointer> copy(nodes->begin(), nodes->end());
  for (const auto& node : copy)
    Remove(node.GetPointer());
}

DataStorage::SetOfObjects::ConstPointer DataStorage::GetSubset(const NodePredicateBase* condition) const
{
  // The local pointer keeps the set alive, since FilterNodes receives only a plain pointer.
  auto all = GetAll();
  return FilterNodes(all, condition);
}

// Stops at the first match, and returns null if there is none.
DataNode::Pointer DataStorage::GetNode(const NodePredicateBase* condition) const
{
  auto all = GetAll();
  for (const auto& node : *all)
    if (!condition || condition->CheckNode(node))
      return node;
  return nullptr;
}

DataNode::Pointer DataStorage::GetNamedNode(const std::string& name) const
{
  auto all = GetAll();
  for (const auto& node : *all)
  {
    std::string nodeName;
    // Nodes without a string property for the name are passed over, even when an empty name is
    // sought.
    if (node->GetName(nodeName) && nodeName == name)
      return node;
  }
  return nullptr;
}

DataNode::Pointer DataStorage::GetNamedNode(const char* name) const
{
  return name ? GetNamedNode(std::string(name)) : nullptr;
}

// Null candidates give an empty set, so the result is never null.
DataStorage::SetOfObjects::ConstPointer DataStorage::FilterNodes(const SetOfObjects* candidates,
                                                                 const NodePredicateBase* condition)
{
  auto result = SetOfObjects::New();
  if (!candidates)
    return result.GetPointer();
  for (const auto& node : *candidates)
    if (!condition || condition->CheckNode(node))
      result->push_back(node);
  return result.GetPointer();
}
} // namespace vrex
