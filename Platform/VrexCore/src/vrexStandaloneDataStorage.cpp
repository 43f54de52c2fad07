/*
 * Stores data nodes with their direct sources and reports additions, removals and changes through
 * events. Add checks a node, starts observing it and files it in a list and a lookup table; Remove
 * tells the listeners first and undoes this afterwards. Changes to a node, its property lists or
 * its data arrive in Impl::OnEvent, which passes them on as ChangedNodeEvent. GetSources and
 * GetDerivations walk the source links. One non-recursive mutex guards this state, and the
 * storage's own events are sent after it is released, so that listeners may call the storage
 * again.
 */
#include "vrexStandaloneDataStorage.h"

#include "vrexException.h"
#include "vrexNodePredicateBase.h"

#include <itkCommand.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace vrex
{
namespace
{
// Tells OnEvent which subscription fired, since all of them share one handler.
enum class Source
{
  Node,
  NodePropertyListAdded,
  NodePropertyListRemoved,
  NodePropertyList,
  Data
};

// Keeps a reference to the observed object, because a node may already have let go of its data or
// list when the observer has to be removed from it.
struct Observation
{
  itk::Object::Pointer object;
  unsigned long tag = 0;
};

struct Entry
{
  DataNode::Pointer node;
  // Direct sources only, without duplicates. Each was in the storage before this node was added,
  // so the links cannot form a cycle.
  std::vector<DataNode::Pointer> sources;
  // Set while Remove runs its listeners, so that a nested or concurrent Remove of the same node
  // returns at once.
  bool removing = false;

  Observation nodeObservation;
  Observation listAddedObservation;
  Observation listRemovedObservation;
  // By list, so that a list's arrival or departure costs the same however
  // many lists the node has.
  std::unordered_map<const PropertyList*, Observation> nodeListObservations;
  Observation dataObservation;
};

using EntryPointer = std::shared_ptr<Entry>;

std::string NodeText(const DataNode* node)
{
  const std::string name = node->GetName();
  return name.empty() ? std::string("without a name") : "\"" + name + "\"";
}
} // namespace

// Held by a shared pointer so that observer callbacks can refer to it weakly and find out whether
// it still exists.
struct StandaloneDataStorage::Impl : std::enable_shared_from_this<StandaloneDataStorage::Impl>
{
  explicit Impl(StandaloneDataStorage* storage)
    : owner(storage)
  {
  }

  mutable std::mutex mutex;
  StandaloneDataStorage* owner;
  // Turned off under the mutex by the storage's destructor. A callback that was waiting for the
  // mutex then returns without touching owner.
  bool alive = true;
  std::vector<EntryPointer> entries; // insertion order
  // Second view of entries for fast lookup; Add, Remove and the destructor must change both
  // together.
  std::unordered_map<const DataNode*, EntryPointer> index;

  // Does not lock: the caller must hold the mutex. Null means that the node is not stored.
  EntryPointer Find(const DataNode* node) const
  {
    const auto it = index.find(node);
    return it == index.end() ? nullptr : it->second;
  }

  Observation Observe(itk::Object* object, const itk::EventObject& event, const DataNode* key, Source source)
  {
    // A strong pointer would close a cycle from the observed object through its command and this
    // Impl back to the entry that holds the object, and nothing would be freed. The key is only
    // looked up in the index, never dereferenced, by the callback.
    std::weak_ptr<Impl> self = shared_from_this();
    auto command = itk::FunctionCommand::New();
    command->SetCallback([self, key, source](const itk::EventObject& event) {
      if (auto impl = self.lock())
        impl->OnEvent(key, source, event);
    });
    Observation observation;
    observation.object = object;
    observation.tag = object->AddObserver(event, command);
    return observation;
  }

  static void Unobserve(Observation& observation)
  {
    if (observation.object)
      observation.object->RemoveObserver(observation.tag);
    // The reset makes a second call for the same observation do nothing.
    observation = Observation();
  }

  void ObserveList(Entry& entry, const PropertyList* list)
  {
    // A list already observed is skipped; a second observer would report each of its changes
    // twice, and its tag would be lost when emplace refuses the duplicate.
    if (!list || entry.nodeListObservations.count(list))
      return;
    entry.nodeListObservations.emplace(
      list, Observe(const_cast<PropertyList*>(list), itk::ModifiedEvent(), entry.node, Source::NodePropertyList));
  }

  static void UnobserveList(Entry& entry, const PropertyList* list)
  {
    const auto it = entry.nodeListObservations.find(list);
    if (it == entry.nodeListObservations.end())
      return;
    Unobserve(it->second);
    entry.nodeListObservations.erase(it);
  }

  // Follows the node's data. Called with the mutex held.
  void SynchronizeData(Entry& entry)
  {
    BaseData* data = entry.node->GetData();
    if (entry.dataObservation.object.GetPointer() != data)
    {
      // The old data must be let go before the new is observed, or changes to data the node no
      // longer has would still be reported for it.
      Unobserve(entry.dataObservation);
      if (data)
        entry.dataObservation = Observe(data, itk::ModifiedEvent(), entry.node, Source::Data);
    }
  }

  // Called by Add with the mutex held, before the entry can be found through the index.
  void StartObserving(Entry& entry)
  {
    const DataNode* key = entry.node;
    entry.nodeObservation = Observe(entry.node, itk::ModifiedEvent(), key, Source::Node);
    entry.listAddedObservation = Observe(entry.node, DataNodePropertyListAddedEvent(), key, Source::NodePropertyListAdded);
    entry.listRemovedObservation =
      Observe(entry.node, DataNodePropertyListRemovedEvent(), key, Source::NodePropertyListRemoved);
    // Lists added from now on arrive through the event.
    for (const auto& list : entry.node->GetAllPropertyLists())
      ObserveList(entry, list);
    SynchronizeData(entry);
  }

  static void StopObserving(Entry& entry)
  {
    Unobserve(entry.nodeObservation);
    Unobserve(entry.listAddedObservation);
    Unobserve(entry.listRemovedObservation);
    for (auto& observation : entry.nodeListObservations)
      Unobserve(observation.second);
    entry.nodeListObservations.clear();
    Unobserve(entry.dataObservation);
  }

  // Works in two stages: the entry is looked up and its observers adjusted under the mutex, then
  // the change is sent without it. The node is copied into a smart pointer in between, so a
  // concurrent Remove cannot free it before the listeners have run.
  void OnEvent(const DataNode* key, Source source, const itk::EventObject& event)
  {
    DataNode::Pointer node;
    StandaloneDataStorage* storage = nullptr;
    bool report = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!alive)
        return;
      EntryPointer entry = Find(key);
      // An event can still arrive for a node that has just been removed; it is dropped.
      if (!entry)
        return;
      switch (source)
      {
        case Source::Node:
          // A modified node may have been given other data, so the data observer is moved before
          // the change is reported.
          SynchronizeData(*entry);
          report = true;
          break;
        // The arrival or departure of a list only changes what is observed; these two cases send
        // no ChangedNodeEvent themselves.
        case Source::NodePropertyListAdded:
          if (const auto* added = dynamic_cast<const DataNodePropertyListAddedEvent*>(&event))
            ObserveList(*entry, added->GetPropertyList());
          break;
        case Source::NodePropertyListRemoved:
          if (const auto* removed = dynamic_cast<const DataNodePropertyListRemovedEvent*>(&event))
            UnobserveList(*entry, removed->GetPropertyList());
          break;
        case Source::NodePropertyList:
        case Source::Data:
          report = true;
          break;
      }
      node = entry->node;
      storage = owner;
    }
    if (report)
      storage->ChangedNodeEvent.Send(node);
  }
};

StandaloneDataStorage::StandaloneDataStorage()
  : m_Impl(std::make_shared<Impl>(this))
{
}

StandaloneDataStorage::~StandaloneDataStorage()
{
  // Nodes still stored at this point leave without a RemoveNodeEvent.
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  m_Impl->alive = false;
  for (auto& entry : m_Impl->entries)
    Impl::StopObserving(*entry);
  m_Impl->entries.clear();
  m_Impl->index.clear();
}

// Throws for a null or already stored node and for a source that is not stored. The checks come
// before observers are attached or the containers changed, so a refused node leaves the storage as
// it was. Null parents are skipped and repeated ones are kept once.
void StandaloneDataStorage::Add(DataNode* node, const SetOfObjects* parents)
{
  if (!node)
    vrexThrow() << "Cannot add a null node to the data storage.";
  // Holds the node until AddNodeEvent has been sent, as a listener may remove it from the storage
  // again.
  DataNode::Pointer keep = node;
  {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    if (m_Impl->Find(node))
      vrexThrow() << "Cannot add the node " << NodeText(node) << ": it is already in the data storage.";
    auto entry = std::make_shared<Entry>();
    entry->node = node;
    if (parents)
      for (const auto& parent : *parents)
      {
        if (!parent)
          continue;
        // The node is not stored yet, so the next check would refuse it as well; this one gives
        // the clearer message.
        if (parent.GetPointer() == node)
          vrexThrow() << "Cannot add the node " << NodeText(node) << " as its own source.";
        if (!m_Impl->Find(parent))
          vrexThrow() << "Cannot add the node " << NodeText(node) << ": its source " << NodeText(parent)
                      << " is not in the data storage.";
        if (std::find(entry->sources.begin(), entry->sources.end(), parent) == entry->sources.end())
          entry->sources.push_back(parent);
      }
    m_Impl->StartObserving(*entry);
    m_Impl->entries.push_back(entry);
    m_Impl->index.emplace(node, entry);
  }
  AddNodeEvent.Send(node);
}

// Null, unknown or already departing nodes are ignored. The mutex is released between marking the
// entry and erasing it, so listeners can still query the node and its relations.
void StandaloneDataStorage::Remove(const DataNode* node)
{
  if (!node)
    return;
  EntryPointer entry;
  {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    entry = m_Impl->Find(node);
    if (!entry || entry->removing)
      return;
    entry->removing = true;
  }
  // The node is still in the storage while the listeners run.
  DataNode::Pointer keep = entry->node;
  RemoveNodeEvent.Send(keep);
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  Impl::StopObserving(*entry);
  auto& entries = m_Impl->entries;
  entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
  m_Impl->index.erase(node);
  // Derived nodes stay and merely lose this source; they are not linked to its sources instead. If
  // C comes from B and B from A, removing B leaves C without sources.
  for (auto& other : entries)
    other->sources.erase(std::remove(other->sources.begin(), other->sources.end(), keep), other->sources.end());
}

bool StandaloneDataStorage::Exists(const DataNode* node) const
{
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  return node && m_Impl->Find(node);
}

// A snapshot in insertion order: nodes added or removed later do not change the returned set.
DataStorage::SetOfObjects::ConstPointer StandaloneDataStorage::GetAll() const
{
  auto result = SetOfObjects::New();
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  result->reserve(m_Impl->entries.size());
  for (const auto& entry : m_Impl->entries)
    result->push_back(entry->node);
  return result.GetPointer();
}

// If D comes from B and C, and both come from A, the result for D is B, C, A, or just B, C with
// onlyDirectSources. A null or unknown node gives an empty set.
DataStorage::SetOfObjects::ConstPointer StandaloneDataStorage::GetSources(const DataNode* node,
                                                                          const NodePredicateBase* condition,
                                                                          bool onlyDirectSources) const
{
  auto found = SetOfObjects::New();
  {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    EntryPointer start = node ? m_Impl->Find(node) : nullptr;
    if (start)
    {
      // Breadth first, each ancestor once, nearest first.
      std::unordered_set<const DataNode*> seen{ node };
      std::deque<EntryPointer> queue{ start };
      while (!queue.empty())
      {
        EntryPointer current = queue.front();
        queue.pop_front();
        for (const auto& source : current->sources)
        {
          // A node reachable by several paths is reported once, at its first and thus nearest
          // occurrence.
          if (!seen.insert(source.GetPointer()).second)
            continue;
          found->push_back(source);
          if (!onlyDirectSources)
            if (EntryPointer next = m_Impl->Find(source))
              queue.push_back(next);
        }
      }
    }
  }
  // Filtering comes after the walk, so a source that the condition rejects still leads to its own
  // sources. It also runs without the mutex, which lets a condition query the storage.
  return FilterNodes(found, condition);
}

// The counterpart of GetSources. Entries record only their sources, so each node taken from the
// queue costs a scan of the whole storage. If B and C come from A, and D from B, the result for A
// is B, C, D.
DataStorage::SetOfObjects::ConstPointer StandaloneDataStorage::GetDerivations(const DataNode* node,
                                                                              const NodePredicateBase* condition,
                                                                              bool onlyDirectDerivations) const
{
  auto found = SetOfObjects::New();
  {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    if (node && m_Impl->Find(node))
    {
      std::unordered_set<const DataNode*> seen{ node };
      std::deque<const DataNode*> queue{ node };
      while (!queue.empty())
      {
        const DataNode* current = queue.front();
        queue.pop_front();
        // Derivations in insertion order.
        for (const auto& entry : m_Impl->entries)
        {
          const auto& sources = entry->sources;
          const bool derived = std::any_of(sources.begin(), sources.end(),
                                           [current](const DataNode::Pointer& s) { return s.GetPointer() == current; });
          if (!derived || !seen.insert(entry->node.GetPointer()).second)
            continue;
          found->push_back(entry->node);
          // With only direct derivations wanted nothing more is queued, and the walk ends after
          // the start node.
          if (!onlyDirectDerivations)
            queue.push_back(entry->node);
        }
      }
    }
  }
  return FilterNodes(found, condition);
}

void StandaloneDataStorage::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  os << indent << "Nodes: " << m_Impl->entries.size() << "\n";
}
} // namespace vrex
