/*
 * Ties a data object to the properties and mappers used to show it. Each node has one general
 * property list plus a list per renderer, created on demand and keyed by the renderer's instance
 * id; a lookup tries the renderer's list, then the general one, then the data's own. A
 * process-wide index records which nodes hold a list for which renderer, so that
 * DropPropertyListsOf can find them. A node's m_Mutex guards its data pointer, renderer lists and
 * mapper cache, and is released before events are sent or factories are called, since these may
 * call back into the node.
 */
#include "vrexDataNode.h"

#include "vrexBaseRenderer.h"
#include "vrexColorProperty.h"
#include "vrexCoreObjectFactory.h"
#include "vrexException.h"
#include "vrexGenericProperty.h"
#include "vrexLevelWindowProperty.h"
#include "vrexStringProperty.h"

#include <algorithm>
#include <atomic>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vrex
{
// The two list events differ only in their names.
#define vrexDataNodeListEventDefinition(name)                                                                          \
  name::name(const PropertyList* list)                                                                                 \
    : m_List(list)                                                                                                     \
  {                                                                                                                    \
  }                                                                                                                    \
  name::name(const Self& other)                                                                                        \
    : Superclass(other)                                                                                                \
    , m_List(other.m_List)                                                                                             \
  {                                                                                                                    \
  }                                                                                                                    \
  name::~name() = default;                                                                                             \
  const char* name::GetEventName() const { return #name; }                                                             \
  bool name::CheckEvent(const itk::EventObject* event) const { return dynamic_cast<const Self*>(event) != nullptr; }   \
  itk::EventObject* name::MakeObject() const { return new Self; }

vrexDataNodeListEventDefinition(DataNodePropertyListAddedEvent)
vrexDataNodeListEventDefinition(DataNodePropertyListRemovedEvent)
#undef vrexDataNodeListEventDefinition

namespace
{
// Adds a reference unless the count already fell to 0 (the object is being
// deleted; see vrexThreadSafeUnRegisterMacro, which lets the count reach 0
// only from 1).
bool AcquireReferenceIfAlive(std::atomic<int>& count) noexcept
{
  // A failed exchange reloads current, so the loop tests for 0 again before it retries.
  int current = count.load();
  while (current > 0)
    if (count.compare_exchange_weak(current, current + 1))
      return true;
  return false;
}

// Which nodes keep a list for which renderer, so that a renderer's end
// reaches exactly those nodes. Lock order: this mutex, then a node's.
// Never destroyed: nodes may outlive every other static.
struct RendererListIndex
{
  // Held while a renderer's list is added to or dropped from a node, so that the index and the
  // nodes' own maps change together.
  std::mutex mutex;
  // Keyed by the renderer's instance id. The plain pointers hold no reference; each node takes
  // itself out in its destructor.
  std::unordered_map<std::uint64_t, std::unordered_set<DataNode*>> nodes;

  static RendererListIndex& Get()
  {
    static auto* index = new RendererListIndex;
    return *index;
  }
};
} // namespace

// The general list is created once here and not replaced by the methods below, which is why they
// read the pointer without m_Mutex.
DataNode::DataNode()
  : m_PropertyList(PropertyList::New())
{
}

DataNode::~DataNode()
{
  // A renderer ending now skips this node (it has no references left) and
  // must not find it afterwards.
  auto& index = RendererListIndex::Get();
  std::lock_guard<std::mutex> lock(index.mutex);
  // m_Mutex is not needed for this map: no references are left, and DropPropertyListsOf passes
  // over a node whose count is 0 before it touches the map.
  for (const auto& entry : m_RendererPropertyLists)
  {
    const auto it = index.nodes.find(entry.first);
    // The id can be missing from the index although this node still has the list:
    // DropPropertyListsOf skips a dying node but then erases the renderer's whole entry.
    if (it == index.nodes.end())
      continue;
    it->second.erase(this);
    if (it->second.empty())
      index.nodes.erase(it);
  }
}

// Works in two phases: under the locks the lists are taken out of the nodes and the index, then
// the removal events are sent with no lock held.
void DataNode::DropPropertyListsOf(const BaseRenderer* renderer)
{
  if (!renderer)
    return;
  const std::uint64_t id = renderer->GetInstanceId();
  // Released only after the index's mutex: a node's last reference going
  // runs its destructor, which takes that mutex.
  std::vector<Pointer> kept;
  // The plain node pointers stay valid during the event loop because kept holds a reference to
  // each of these nodes; the list pointers keep the removed lists alive for their events.
  std::vector<std::pair<DataNode*, PropertyList::Pointer>> dropped;
  {
    auto& index = RendererListIndex::Get();
    std::lock_guard<std::mutex> lock(index.mutex);
    const auto it = index.nodes.find(id);
    if (it == index.nodes.end())
      return;
    for (DataNode* node : it->second)
    {
      // A node whose last reference is going is left to its destructor.
      if (!AcquireReferenceIfAlive(node->m_ReferenceCount))
        continue;
      // The smart pointer must take its reference before the hand-made one is returned: a count of
      // 1 goes to 2, 3 and back to 2. In the opposite order the node could be deleted here, and
      // its destructor would wait for the index's mutex that this thread holds.
      kept.emplace_back(node);
      node->UnRegister();
      std::lock_guard<std::mutex> nodeLock(node->m_Mutex);
      const auto list = node->m_RendererPropertyLists.find(id);
      if (list == node->m_RendererPropertyLists.end())
        continue;
      dropped.emplace_back(node, list->second);
      node->m_RendererPropertyLists.erase(list);
    }
    // Erasing the whole entry also drops the nodes skipped above; their destructors cope with a
    // missing id.
    index.nodes.erase(it);
  }
  // Observers may call methods that lock the node or the index, which would deadlock if either
  // mutex were still held.
  for (const auto& entry : dropped)
    entry.first->InvokeEvent(DataNodePropertyListRemovedEvent(entry.second));
}

// The general list is not counted.
std::size_t DataNode::GetNumberOfRendererPropertyLists() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_RendererPropertyLists.size();
}

// Setting the data the node already has does nothing: no defaults are added and Modified() is not
// called. Null takes the data away but leaves the properties as they are.
void DataNode::SetData(BaseData* data)
{
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Data.GetPointer() == data)
      return;
  }
  // The factories write their defaults into a scratch node that holds the
  // same data; the missing keys then join this node's list without events,
  // so the change is announced once, by Modified() below.
  Pointer scratch;
  if (data)
  {
    scratch = DataNode::New();
    // Assigned directly, because SetData on the scratch node would create a further scratch node,
    // and so on without end.
    scratch->m_Data = data;
    // Gives the factories the node's present properties to look at while they choose defaults.
    scratch->m_PropertyList->ConcatenatePropertyList(m_PropertyList);
    CoreObjectFactory::GetInstance()->SetDefaultProperties(scratch);
  }
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Data = data;
  }
  // Only keys the node lacks are added, so a value set earlier, such as a colour, survives a
  // change of data.
  if (scratch)
    m_PropertyList->AddMissingPropertiesQuietly(scratch->m_PropertyList);
  this->Modified();
}

// Creates mappers on first use and caches one per slot. The cache belongs to one class of data:
// replacing an image by another image keeps the mappers, replacing it by a surface drops those of
// all slots. Returns null when there is no data or the factory has no mapper for the slot.
Mapper* DataNode::GetMapper(MapperSlotId slot) const
{
  // The smart pointer keeps the data alive while its class name is read outside the lock.
  BaseData::Pointer data = GetData();
  const std::string dataClass = data ? data->GetNameOfClass() : "";
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (dataClass != m_MapperDataClass)
    {
      m_Mappers.clear();
      m_MapperDataClass = dataClass;
    }
    const auto it = m_Mappers.find(slot);
    if (it != m_Mappers.end())
      return it->second;
  }
  if (data.IsNull())
    return nullptr;
  auto* self = const_cast<DataNode*>(this);
  // Called without m_Mutex: it is not recursive, and the node's own getters, which a factory may
  // use, lock it.
  Mapper::Pointer mapper = CoreObjectFactory::GetInstance()->CreateMapper(self, slot);
  if (mapper.IsNull())
    return nullptr;
  mapper->SetDataNode(self);
  std::lock_guard<std::mutex> lock(m_Mutex);
  // emplace leaves an existing entry alone, so if two threads created a mapper for the slot at
  // once, both return the one stored first.
  return m_Mappers.emplace(slot, mapper).first->second;
}

void DataNode::SetMapper(MapperSlotId slot, Mapper* mapper)
{
  if (mapper)
    mapper->SetDataNode(this);
  BaseData::Pointer data = GetData();
  std::lock_guard<std::mutex> lock(m_Mutex);
  const std::string dataClass = data ? data->GetNameOfClass() : "";
  // The class must be recorded along with the mapper; otherwise the next GetMapper would see a
  // changed class and clear the mapper set here.
  if (dataClass != m_MapperDataClass)
  {
    m_Mappers.clear();
    m_MapperDataClass = dataClass;
  }
  // Null empties the slot, and the next GetMapper asks the factory again.
  if (mapper)
    m_Mappers[slot] = mapper;
  else
    m_Mappers.erase(slot);
}

// The lock covers only the reading of the pointer. Code that goes on using the object should hold
// it in a smart pointer, as GetMapper does.
BaseData* DataNode::GetData() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Data.GetPointer();
}

// Returns an empty string for a missing name as well as for an empty one; the overload with a bool
// result tells them apart.
std::string DataNode::GetName() const
{
  std::string name;
  GetName(name);
  return name;
}

bool DataNode::GetName(std::string& name, const BaseRenderer* renderer, const std::string& key) const
{
  return GetStringProperty(key, name, renderer);
}

void DataNode::SetName(const std::string& name)
{
  SetStringProperty("name", name);
}

// Null sets an empty name.
void DataNode::SetName(const char* name)
{
  SetName(std::string(name ? name : ""));
}

// With "opacity" 0.5 in the renderer's list and 1.0 in the general one, the lookup gives 0.5 for
// that renderer and 1.0 for a null renderer. Unlike GetPropertyList, it does not create a list for
// a renderer that has none.
BaseProperty* DataNode::GetProperty(const std::string& key,
                                    const BaseRenderer* renderer,
                                    bool fallBackOnDataProperties) const
{
  // Copied under the lock and searched after it, so that a list or data object replaced meanwhile
  // lives until the search ends.
  PropertyList::Pointer rendererList;
  BaseData::Pointer data;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (renderer)
    {
      const auto it = m_RendererPropertyLists.find(renderer->GetInstanceId());
      if (it != m_RendererPropertyLists.end())
        rendererList = it->second;
    }
    data = m_Data;
  }
  if (rendererList)
    if (BaseProperty* property = rendererList->GetProperty(key))
      return property;
  if (BaseProperty* property = m_PropertyList->GetProperty(key))
    return property;
  if (fallBackOnDataProperties && data)
    return data->GetPropertyList()->GetProperty(key);
  return nullptr;
}

// Returns the general list for a null renderer. For any other it creates the missing list,
// although the method is const, and announces it with an event.
PropertyList* DataNode::GetPropertyList(const BaseRenderer* renderer) const
{
  if (!renderer)
    return m_PropertyList;
  const std::uint64_t id = renderer->GetInstanceId();
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = m_RendererPropertyLists.find(id);
    if (it != m_RendererPropertyLists.end())
      return it->second;
  }
  PropertyList::Pointer list;
  {
    // The first lock had to be given up before this point, because the index's mutex must be taken
    // before the node's.
    auto& index = RendererListIndex::Get();
    std::lock_guard<std::mutex> indexLock(index.mutex);
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto& entry = m_RendererPropertyLists[id];
    // Another thread may have added the list between the two locks. It then sends the event, and
    // this call only returns the list.
    if (entry)
      return entry;
    entry = PropertyList::New();
    list = entry;
    // Registered under the same locks as the new entry, so a renderer ending now finds either both
    // or neither.
    index.nodes[id].insert(const_cast<DataNode*>(this));
  }
  this->InvokeEvent(DataNodePropertyListAddedEvent(list));
  return list;
}

void DataNode::SetProperty(const std::string& key, BaseProperty* property, const BaseRenderer* renderer)
{
  GetPropertyList(renderer)->SetProperty(key, property);
}

void DataNode::AddProperty(const std::string& key,
                           BaseProperty* property,
                           const BaseRenderer* renderer,
                           bool overwrite)
{
  // Only the chosen list is looked at: a key in the general list does not keep the same key from
  // being added for a renderer. The renderer's list is created even if nothing is added to it.
  PropertyList* list = GetPropertyList(renderer);
  if (overwrite || !list->GetProperty(key))
    list->SetProperty(key, property);
}

void DataNode::ReplaceProperty(const std::string& key, BaseProperty* property, const BaseRenderer* renderer)
{
  GetPropertyList(renderer)->ReplaceProperty(key, property);
}

void DataNode::ConcatenatePropertyList(const PropertyList* list, bool replace, const BaseRenderer* renderer)
{
  GetPropertyList(renderer)->ConcatenatePropertyList(list, replace);
}

// Leaves value untouched and returns false when the property is missing or of another type, so a
// caller can put a default there first. Subclasses of TProperty are accepted, but values are not
// converted between types.
template <class TProperty, class TValue>
bool DataNode::GetTyped(const std::string& key, TValue& value, const BaseRenderer* renderer) const
{
  const auto* property = dynamic_cast<const TProperty*>(GetProperty(key, renderer));
  if (!property)
    return false;
  value = property->GetValue();
  return true;
}

// Changes a property of exactly the type TProperty in place, so that its other holders see the new
// value; anything else under the key is replaced by a new property.
template <class TProperty, class TValue>
void DataNode::SetTyped(const std::string& key, const TValue& value, const BaseRenderer* renderer)
{
  PropertyList* list = GetPropertyList(renderer);
  BaseProperty* existing = list->GetProperty(key);
  // typeid rather than dynamic_cast: an object of a subclass is replaced, not written through its
  // base class.
  if (existing && typeid(*existing) == typeid(TProperty))
  {
    auto* property = static_cast<TProperty*>(existing);
    // An equal value causes no modification. The test uses only operator==, so a value type needs
    // no operator!=.
    if (!(property->GetValue() == value))
    {
      property->SetValue(value);
      // The list is not involved in a change made in place, so the node reports it itself.
      this->Modified();
    }
    return;
  }
  auto property = TProperty::New();
  property->SetValue(value);
  list->SetProperty(key, property);
}

bool DataNode::GetBoolProperty(const std::string& key, bool& value, const BaseRenderer* renderer) const
{
  return GetTyped<BoolProperty>(key, value, renderer);
}

bool DataNode::GetIntProperty(const std::string& key, int& value, const BaseRenderer* renderer) const
{
  return GetTyped<IntProperty>(key, value, renderer);
}

bool DataNode::GetFloatProperty(const std::string& key, float& value, const BaseRenderer* renderer) const
{
  return GetTyped<FloatProperty>(key, value, renderer);
}

bool DataNode::GetDoubleProperty(const std::string& key, double& value, const BaseRenderer* renderer) const
{
  return GetTyped<DoubleProperty>(key, value, renderer);
}

bool DataNode::GetStringProperty(const std::string& key, std::string& value, const BaseRenderer* renderer) const
{
  return GetTyped<StringProperty>(key, value, renderer);
}

void DataNode::SetBoolProperty(const std::string& key, bool value, const BaseRenderer* renderer)
{
  SetTyped<BoolProperty>(key, value, renderer);
}

void DataNode::SetIntProperty(const std::string& key, int value, const BaseRenderer* renderer)
{
  SetTyped<IntProperty>(key, value, renderer);
}

void DataNode::SetFloatProperty(const std::string& key, float value, const BaseRenderer* renderer)
{
  SetTyped<FloatProperty>(key, value, renderer);
}

void DataNode::SetDoubleProperty(const std::string& key, double value, const BaseRenderer* renderer)
{
  SetTyped<DoubleProperty>(key, value, renderer);
}

void DataNode::SetStringProperty(const std::string& key, const std::string& value, const BaseRenderer* renderer)
{
  SetTyped<StringProperty>(key, value, renderer);
}

// rgb is written only on success.
bool DataNode::GetColor(float rgb[3], const BaseRenderer* renderer, const std::string& key) const
{
  const auto* property = dynamic_cast<const ColorProperty*>(GetProperty(key, renderer));
  if (!property)
    return false;
  const Color& color = property->GetColor();
  rgb[0] = color.GetRed();
  rgb[1] = color.GetGreen();
  rgb[2] = color.GetBlue();
  return true;
}

void DataNode::SetColor(float red, float green, float blue, const BaseRenderer* renderer, const std::string& key)
{
  Color color;
  color.Set(red, green, blue);
  SetColor(color, renderer, key);
}

void DataNode::SetColor(const float rgb[3], const BaseRenderer* renderer, const std::string& key)
{
  SetColor(rgb[0], rgb[1], rgb[2], renderer, key);
}

// The other overloads end here, and SetTyped compares the whole colour, so setting the same colour
// again modifies nothing.
void DataNode::SetColor(const Color& color, const BaseRenderer* renderer, const std::string& key)
{
  SetTyped<ColorProperty>(key, color, renderer);
}

bool DataNode::GetOpacity(float& opacity, const BaseRenderer* renderer, const std::string& key) const
{
  return GetFloatProperty(key, opacity, renderer);
}

void DataNode::SetOpacity(float opacity, const BaseRenderer* renderer, const std::string& key)
{
  SetFloatProperty(key, opacity, renderer);
}

bool DataNode::GetLevelWindow(LevelWindow& levelWindow, const BaseRenderer* renderer, const std::string& key) const
{
  return GetTyped<LevelWindowProperty>(key, levelWindow, renderer);
}

void DataNode::SetLevelWindow(const LevelWindow& levelWindow, const BaseRenderer* renderer, const std::string& key)
{
  SetTyped<LevelWindowProperty>(key, levelWindow, renderer);
}

bool DataNode::IsVisible(const BaseRenderer* renderer, const std::string& key, bool defaultIsOn) const
{
  bool visible = defaultIsOn;
  // The result can be ignored because visible keeps defaultIsOn when the property is missing or
  // not a bool.
  GetBoolProperty(key, visible, renderer);
  return visible;
}

void DataNode::SetVisibility(bool visible, const BaseRenderer* renderer, const std::string& key)
{
  SetBoolProperty(key, visible, renderer);
}

// Nodes have no named contexts. An empty name means the general list, and a named context is
// answered from it only if falling back is allowed. Renderer lists and the data's properties are
// not searched.
BaseProperty::ConstPointer DataNode::GetConstProperty(const std::string& propertyKey,
                                                      const std::string& contextName,
                                                      bool fallBackOnDefaultContext) const
{
  if (!contextName.empty() && !fallBackOnDefaultContext)
    return nullptr;
  return m_PropertyList->GetProperty(propertyKey);
}

std::vector<std::string> DataNode::GetPropertyKeys(const std::string& contextName, bool includeDefaultContext) const
{
  if (!contextName.empty() && !includeDefaultContext)
    return {};
  return m_PropertyList->GetPropertyKeys();
}

std::vector<std::string> DataNode::GetPropertyContextNames() const
{
  return {};
}

BaseProperty* DataNode::GetNonConstProperty(const std::string& propertyKey,
                                            const std::string& contextName,
                                            bool fallBackOnDefaultContext)
{
  if (!contextName.empty() && !fallBackOnDefaultContext)
    return nullptr;
  return m_PropertyList->GetProperty(propertyKey);
}

void DataNode::SetProperty(const std::string& propertyKey,
                           BaseProperty* property,
                           const std::string& contextName,
                           bool fallBackOnDefaultContext)
{
  // A write that cannot be placed throws, where the getters above return null for the same
  // arguments.
  if (!contextName.empty() && !fallBackOnDefaultContext)
    vrexThrow() << "Data nodes have no property context \"" << contextName << "\".";
  m_PropertyList->SetProperty(propertyKey, property);
}

// The latest time of the node, its general list and its renderer lists: 10, 12 and 15 give 15. The
// data's own time is not included.
itk::ModifiedTimeType DataNode::GetMTime() const
{
  itk::ModifiedTimeType time = std::max(Superclass::GetMTime(), m_PropertyList->GetMTime());
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (const auto& entry : m_RendererPropertyLists)
    time = std::max(time, entry.second->GetMTime());
  return time;
}

// The general list comes first. The smart pointers keep the lists alive after the lock is
// released, even if a renderer ends meanwhile.
std::vector<PropertyList::Pointer> DataNode::GetAllPropertyLists() const
{
  std::vector<PropertyList::Pointer> lists{ m_PropertyList };
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (const auto& entry : m_RendererPropertyLists)
    lists.push_back(entry.second);
  return lists;
}

void DataNode::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Name: " << GetName() << "\n";
  const BaseData* data = GetData();
  os << indent << "Data: " << (data ? data->GetNameOfClass() : "none") << "\n";
  os << indent << "Properties: " << m_PropertyList->GetMap()->size() << "\n";
}
} // namespace vrex
