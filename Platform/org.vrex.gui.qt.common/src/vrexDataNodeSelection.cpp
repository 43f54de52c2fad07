/*
 * Wraps data nodes as workbench objects and holds them as an ordered selection. The constructors
 * pass each node through Append, which skips null, and GetSelectedDataNodes unwraps them again in
 * the same order. Equality rests on the identity of the nodes and not on the wrappers, so two
 * selections built separately from the same nodes are equal.
 */
#include "vrexDataNodeObject.h"
#include "vrexDataNodeSelection.h"

namespace vrex
{
DataNodeObject::DataNodeObject() = default;

DataNodeObject::DataNodeObject(DataNode* node) : m_DataNode(node) {}

DataNodeObject::~DataNodeObject() = default;

DataNode::Pointer DataNodeObject::GetDataNode() const
{
  return m_DataNode;
}

bool DataNodeObject::operator==(const orvane::Object* other) const
{
  const auto* object = dynamic_cast<const DataNodeObject*>(other);
  // Null or an object of another type fails the cast and is unequal. Two wrappers without a node
  // are equal.
  return object != nullptr && object->m_DataNode == m_DataNode;
}

DataNodeSelection::DataNodeSelection() : m_Elements(new ContainerType) {}

// Delegates to the default constructor, which creates the container that Append needs. A null node
// gives an empty selection.
DataNodeSelection::DataNodeSelection(DataNode* node) : DataNodeSelection()
{
  Append(node);
}

DataNodeSelection::DataNodeSelection(const std::list<DataNode::Pointer>& nodes) : DataNodeSelection()
{
  for (const DataNode::Pointer& node : nodes)
    Append(node);
}

DataNodeSelection::DataNodeSelection(const QList<DataNode::Pointer>& nodes) : DataNodeSelection()
{
  for (const DataNode::Pointer& node : nodes)
    Append(node);
}

DataNodeSelection::~DataNodeSelection() = default;

void DataNodeSelection::Append(DataNode* node)
{
  // A skipped null does not count: the nodes A, null and B make a selection of size 2.
  if (node != nullptr)
    m_Elements->push_back(orvane::Object::Pointer(new DataNodeObject(node)));
}

bool DataNodeSelection::IsEmpty() const
{
  return m_Elements->empty();
}

orvane::Object::Pointer DataNodeSelection::GetFirstElement() const
{
  // An empty selection gives a null pointer, as front() on an empty container is undefined.
  return m_Elements->empty() ? orvane::Object::Pointer() : m_Elements->front();
}

DataNodeSelection::iterator DataNodeSelection::Begin() const
{
  return m_Elements->cbegin();
}

DataNodeSelection::iterator DataNodeSelection::End() const
{
  return m_Elements->cend();
}

int DataNodeSelection::Size() const
{
  return static_cast<int>(m_Elements->size());
}

DataNodeSelection::ContainerType::Pointer DataNodeSelection::ToVector() const
{
  // A copy of the container, so a caller can add or remove elements without changing this
  // selection. The elements themselves are shared.
  return ContainerType::Pointer(new ContainerType(std::vector<orvane::Object::Pointer>(*m_Elements)));
}

bool DataNodeSelection::operator==(const orvane::Object* other) const
{
  const auto* selection = dynamic_cast<const DataNodeSelection*>(other);
  // Comparing the sizes first avoids building both node lists when they cannot match.
  if (selection == nullptr || selection->Size() != Size())
    return false;
  // Order matters: the nodes A, B are not equal to B, A.
  return selection->GetSelectedDataNodes() == GetSelectedDataNodes();
}

std::list<DataNode::Pointer> DataNodeSelection::GetSelectedDataNodes() const
{
  std::list<DataNode::Pointer> nodes;
  for (const orvane::Object::Pointer& element : *m_Elements)
  {
    // The container holds general workbench objects, so the cast brings back the wrapper type; an
    // element of another type would be left out.
    if (const auto* object = dynamic_cast<const DataNodeObject*>(element.GetPointer()))
      nodes.push_back(object->GetDataNode());
  }
  return nodes;
}
} // namespace vrex
