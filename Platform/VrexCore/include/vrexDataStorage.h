#ifndef VREXDATASTORAGE_H
#define VREXDATASTORAGE_H

#include "vrexCommon.h"
#include "vrexCoreExports.h"
#include "vrexDataNode.h"
#include "vrexMessage.h"
#include "vrexPoint.h"
#include "vrexTypes.h"

#include <itkObject.h>
#include <itkVectorContainer.h>

#include <cstddef>
#include <string>

namespace vrex
{
class NodePredicateBase;

// The set of data nodes a workbench shows, with source/derivation relations
// between them (a node may have several sources).
//
// - Queries keep insertion order, so "the first match" is well defined.
//   They return strong references (snapshots); predicates are evaluated
//   without the storage's lock, so they may query the storage themselves.
// - Events are sent synchronously in the thread that caused them, outside
//   the storage's lock: AddNodeEvent after the node became reachable,
//   RemoveNodeEvent while the node is still in the storage, ChangedNodeEvent
//   once for every ModifiedEvent of a stored node, of one of its property
//   lists or of its data. A data property set through
//   BaseData::SetProperty is one data modification; an edit made directly in
//   the data's property list is announced only by a Modified() on the data.
// - The storage sends itk::DeleteEvent when it dies (for WeakPointer).
//
// Thread rule: adding, removing and every query may run in several threads
// at once. A node must not be changed in one thread while another thread
// adds or removes that node, and the storage must not be destroyed while
// another thread changes one of its nodes (ITK's observer lists, which carry
// the change events, are not synchronised).
class VREXCORE_EXPORT DataStorage : public itk::Object
{
public:
  vrexClassMacro(DataStorage, itk::Object);
  vrexThreadSafeUnRegisterMacro();

  using SetOfObjects = itk::VectorContainer<unsigned int, DataNode::Pointer>;

  // Adds node with the given source (none for null). Throws vrex::Exception
  // for a null node, a node already in the storage, or a source that is not
  // in it.
  void Add(DataNode* node, DataNode* parent = nullptr);
  void Add(DataNode* node, std::nullptr_t) { Add(node, static_cast<DataNode*>(nullptr)); }
  // Adds node with all given sources (null entries are skipped).
  virtual void Add(DataNode* node, const SetOfObjects* parents) = 0;
  // Removes the node (not its derivations, which lose it as a source). A
  // node that is not in the storage is ignored.
  virtual void Remove(const DataNode* node) = 0;
  void Remove(const SetOfObjects* nodes);
  virtual bool Exists(const DataNode* node) const = 0;

  virtual SetOfObjects::ConstPointer GetAll() const = 0;
  // All nodes for a null condition.
  SetOfObjects::ConstPointer GetSubset(const NodePredicateBase* condition) const;
  // The first node that matches (the first node for a null condition), or
  // null.
  DataNode::Pointer GetNode(const NodePredicateBase* condition = nullptr) const;
  // The first node with this name, or null.
  DataNode::Pointer GetNamedNode(const std::string& name) const;
  DataNode::Pointer GetNamedNode(const char* name) const;
  // The data of the first node with this name, when it is a T.
  template <class T>
  itk::SmartPointer<T> GetNamedObject(const std::string& name) const
  {
    DataNode::Pointer node = GetNamedNode(name);
    return node ? dynamic_cast<T*>(node->GetData()) : nullptr;
  }

  // The sources of node (direct ones, or all ancestors, nearest first),
  // those matching the condition when one is given. Empty for a node that
  // is not in the storage.
  virtual SetOfObjects::ConstPointer GetSources(const DataNode* node,
                                                const NodePredicateBase* condition = nullptr,
                                                bool onlyDirectSources = true) const = 0;
  // The nodes derived from node (direct ones, or all descendants, nearest
  // first), those matching the condition when one is given.
  virtual SetOfObjects::ConstPointer GetDerivations(const DataNode* node,
                                                    const NodePredicateBase* condition = nullptr,
                                                    bool onlyDirectDerivations = true) const = 0;

  Message1<const DataNode*> AddNodeEvent;
  Message1<const DataNode*> RemoveNodeEvent;
  Message1<const DataNode*> ChangedNodeEvent;

protected:
  DataStorage();
  ~DataStorage() override;

  // The nodes of candidates that match condition, in order.
  static SetOfObjects::ConstPointer FilterNodes(const SetOfObjects* candidates, const NodePredicateBase* condition);

private:
  DataStorage(const DataStorage&) = delete;
  DataStorage& operator=(const DataStorage&) = delete;
};

// The node of nodes that is visible (for the renderer, when one is given),
// has data whose geometry at the time point contains the world point, and
// has the highest "layer" (0 without one) among those; of equal layers the
// later node wins. Data of one time step (a 3D image) counts at every time
// point, as it is drawn at every time point; data of more steps only within
// its time bounds. Null when no node qualifies.
VREXCORE_EXPORT DataNode::Pointer FindTopmostVisibleNode(const DataStorage::SetOfObjects::ConstPointer& nodes,
                                                         const Point3D& world,
                                                         TimePointType timePoint,
                                                         const BaseRenderer* renderer = nullptr);
} // namespace vrex

#endif
