#include "vrexDataNode.h"

#include "vrexColorProperty.h"
#include "vrexCoreObjectFactory.h"
#include "vrexException.h"
#include "vrexGenericProperty.h"
#include "vrexLevelWindowProperty.h"
#include "vrexStringProperty.h"

#include <algorithm>
#include <typeinfo>

namespace vrex
{
DataNodePropertyListAddedEvent::DataNodePropertyListAddedEvent() = default;

DataNodePropertyListAddedEvent::DataNodePropertyListAddedEvent(const Self& other)
  : Superclass(other)
{
}

DataNodePropertyListAddedEvent::~DataNodePropertyListAddedEvent() = default;

const char* DataNodePropertyListAddedEvent::GetEventName() const
{
  return "DataNodePropertyListAddedEvent";
}

bool DataNodePropertyListAddedEvent::CheckEvent(const itk::EventObject* event) const
{
  return dynamic_cast<const Self*>(event) != nullptr;
}

itk::EventObject* DataNodePropertyListAddedEvent::MakeObject() const
{
  return new Self;
}

DataNode::DataNode()
  : m_PropertyList(PropertyList::New())
{
}

DataNode::~DataNode() = default;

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
    scratch->m_Data = data;
    scratch->m_PropertyList->ConcatenatePropertyList(m_PropertyList);
    CoreObjectFactory::GetInstance()->SetDefaultProperties(scratch);
  }
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Data = data;
  }
  if (scratch)
    m_PropertyList->AddMissingPropertiesQuietly(scratch->m_PropertyList);
  this->Modified();
}

Mapper* DataNode::GetMapper(MapperSlotId slot) const
{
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
  Mapper::Pointer mapper = CoreObjectFactory::GetInstance()->CreateMapper(self, slot);
  if (mapper.IsNull())
    return nullptr;
  mapper->SetDataNode(self);
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Mappers.emplace(slot, mapper).first->second;
}

void DataNode::SetMapper(MapperSlotId slot, Mapper* mapper)
{
  if (mapper)
    mapper->SetDataNode(this);
  BaseData::Pointer data = GetData();
  std::lock_guard<std::mutex> lock(m_Mutex);
  const std::string dataClass = data ? data->GetNameOfClass() : "";
  if (dataClass != m_MapperDataClass)
  {
    m_Mappers.clear();
    m_MapperDataClass = dataClass;
  }
  if (mapper)
    m_Mappers[slot] = mapper;
  else
    m_Mappers.erase(slot);
}

BaseData* DataNode::GetData() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Data.GetPointer();
}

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

void DataNode::SetName(const char* name)
{
  SetName(std::string(name ? name : ""));
}

BaseProperty* DataNode::GetProperty(const std::string& key,
                                    const BaseRenderer* renderer,
                                    bool fallBackOnDataProperties) const
{
  PropertyList::Pointer rendererList;
  BaseData::Pointer data;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (renderer)
    {
      const auto it = m_RendererPropertyLists.find(renderer);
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

PropertyList* DataNode::GetPropertyList(const BaseRenderer* renderer) const
{
  if (!renderer)
    return m_PropertyList;
  PropertyList* list = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto& entry = m_RendererPropertyLists[renderer];
    if (entry)
      return entry;
    entry = PropertyList::New();
    list = entry;
  }
  this->InvokeEvent(DataNodePropertyListAddedEvent());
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

template <class TProperty, class TValue>
bool DataNode::GetTyped(const std::string& key, TValue& value, const BaseRenderer* renderer) const
{
  const auto* property = dynamic_cast<const TProperty*>(GetProperty(key, renderer));
  if (!property)
    return false;
  value = property->GetValue();
  return true;
}

template <class TProperty, class TValue>
void DataNode::SetTyped(const std::string& key, const TValue& value, const BaseRenderer* renderer)
{
  PropertyList* list = GetPropertyList(renderer);
  BaseProperty* existing = list->GetProperty(key);
  if (existing && typeid(*existing) == typeid(TProperty))
  {
    auto* property = static_cast<TProperty*>(existing);
    if (!(property->GetValue() == value))
    {
      property->SetValue(value);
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
  GetBoolProperty(key, visible, renderer);
  return visible;
}

void DataNode::SetVisibility(bool visible, const BaseRenderer* renderer, const std::string& key)
{
  SetBoolProperty(key, visible, renderer);
}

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
  if (!contextName.empty() && !fallBackOnDefaultContext)
    vrexThrow() << "Data nodes have no property context \"" << contextName << "\".";
  m_PropertyList->SetProperty(propertyKey, property);
}

itk::ModifiedTimeType DataNode::GetMTime() const
{
  itk::ModifiedTimeType time = std::max(Superclass::GetMTime(), m_PropertyList->GetMTime());
  for (const auto& list : GetAllPropertyLists())
    time = std::max(time, list->GetMTime());
  return time;
}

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
