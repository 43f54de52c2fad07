/*
 * Maps string keys to reference-counted property objects, guarded by a non-recursive mutex.
 * Modified() is called after that mutex is released, because ITK runs observers inside it and one
 * that reads the list would lock the mutex a second time. Typed getters and setters share two
 * templates that look at the dynamic type of the stored property. Copying a list clones its
 * properties, whereas merging one list into another shares them.
 */
#include "vrexPropertyList.h"

#include "vrexGenericProperty.h"
#include "vrexStringProperty.h"

#include <algorithm>
#include <typeinfo>

namespace vrex
{
PropertyList::PropertyList() = default;

// Starts from a fresh itk::Object, so observers and the modified time of the other list are not
// taken over.
PropertyList::PropertyList(const PropertyList& other)
  : itk::Object()
{
  std::lock_guard<std::mutex> lock(other.m_Mutex);
  for (const auto& entry : other.m_Properties)
    m_Properties[entry.first] = entry.second->Clone();
}

PropertyList::~PropertyList() = default;

BaseProperty* PropertyList::GetProperty(const std::string& key) const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  const auto it = m_Properties.find(key);
  return it == m_Properties.end() ? nullptr : it->second.GetPointer();
}

void PropertyList::SetProperty(const std::string& key, BaseProperty* property)
{
  if (!property)
  {
    RemoveProperty(key);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A new key gets a null entry here, which cannot equal the non-null argument, so it is always
    // filled below. Setting the same object again returns without touching the modified time.
    auto& stored = m_Properties[key];
    if (stored.GetPointer() == property)
      return;
    stored = property;
  }
  this->Modified();
}

void PropertyList::ReplaceProperty(const std::string& key, BaseProperty* property)
{
  SetProperty(key, property);
}

bool PropertyList::RemoveProperty(const std::string& key)
{
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Properties.erase(key) == 0)
      return false;
  }
  this->Modified();
  return true;
}

std::vector<std::string> PropertyList::GetPropertyKeys() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  std::vector<std::string> keys;
  keys.reserve(m_Properties.size());
  for (const auto& entry : m_Properties)
    keys.push_back(entry.first);
  return keys;
}

// False covers both a missing key and a property of another type; value is left as it was in
// either case.
template <class TProperty, class TValue>
bool PropertyList::GetTyped(const std::string& key, TValue& value) const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  const auto it = m_Properties.find(key);
  if (it == m_Properties.end())
    return false;
  const auto* property = dynamic_cast<const TProperty*>(it->second.GetPointer());
  if (!property)
    return false;
  value = property->GetValue();
  return true;
}

// A property of exactly this type is updated in place, so pointers to it stay valid. The typeid
// test makes an instance of a derived class fall through and be replaced, although GetTyped would
// read it.
template <class TProperty, class TValue>
void PropertyList::SetTyped(const std::string& key, const TValue& value)
{
  typename TProperty::Pointer created;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Properties.find(key);
    if (it != m_Properties.end())
      if (auto* property = dynamic_cast<TProperty*>(it->second.GetPointer()))
        if (typeid(*property) == typeid(TProperty))
        {
          property->SetValue(value);
          return;
        }
    created = TProperty::New(value);
    m_Properties[key] = created.GetPointer();
  }
  this->Modified();
}

bool PropertyList::GetStringProperty(const std::string& key, std::string& value) const
{
  return GetTyped<StringProperty>(key, value);
}

bool PropertyList::GetBoolProperty(const std::string& key, bool& value) const
{
  return GetTyped<BoolProperty>(key, value);
}

bool PropertyList::GetIntProperty(const std::string& key, int& value) const
{
  return GetTyped<IntProperty>(key, value);
}

bool PropertyList::GetFloatProperty(const std::string& key, float& value) const
{
  return GetTyped<FloatProperty>(key, value);
}

bool PropertyList::GetDoubleProperty(const std::string& key, double& value) const
{
  return GetTyped<DoubleProperty>(key, value);
}

void PropertyList::SetStringProperty(const std::string& key, const std::string& value)
{
  SetTyped<StringProperty>(key, value);
}

void PropertyList::SetBoolProperty(const std::string& key, bool value)
{
  SetTyped<BoolProperty>(key, value);
}

void PropertyList::SetIntProperty(const std::string& key, int value)
{
  SetTyped<IntProperty>(key, value);
}

void PropertyList::SetFloatProperty(const std::string& key, float value)
{
  SetTyped<FloatProperty>(key, value);
}

void PropertyList::SetDoubleProperty(const std::string& key, double value)
{
  SetTyped<DoubleProperty>(key, value);
}

bool PropertyList::IsEmpty() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Properties.empty();
}

void PropertyList::Clear()
{
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Properties.empty())
      return;
    m_Properties.clear();
  }
  this->Modified();
}

// Leaves out Modified() and reports instead whether anything was added.
bool PropertyList::AddMissingPropertiesQuietly(const PropertyList* other)
{
  if (!other || other == this)
    return false;
  // The other map is copied under its own lock and merged under this one's. The two mutexes are
  // never held together, so two lists merging into each other cannot deadlock.
  PropertyMap copy;
  {
    std::lock_guard<std::mutex> lock(other->m_Mutex);
    copy = other->m_Properties;
  }
  bool added = false;
  std::lock_guard<std::mutex> lock(m_Mutex);
  // The emplace stands left of the || so that it runs for each entry; the other way round, the
  // first key added would stop the rest from being tried.
  for (const auto& entry : copy)
    added = m_Properties.emplace(entry.first, entry.second).second || added;
  return added;
}

// Without replace, only missing keys are taken. With it, a key that already refers to the same
// object is no change, so repeating a merge does not advance the modified time.
void PropertyList::ConcatenatePropertyList(const PropertyList* other, bool replace)
{
  if (!other || other == this)
    return;
  PropertyMap copy;
  {
    std::lock_guard<std::mutex> lock(other->m_Mutex);
    copy = other->m_Properties;
  }
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& entry : copy)
    {
      auto it = m_Properties.find(entry.first);
      if (it == m_Properties.end())
      {
        m_Properties.emplace(entry.first, entry.second);
        changed = true;
      }
      else if (replace && it->second != entry.second)
      {
        it->second = entry.second;
        changed = true;
      }
    }
  }
  if (changed)
    this->Modified();
}

// Returns the newest time among the list and its properties: 10 for the list with 12 and 7 for two
// properties gives 12. Changes made inside a property therefore need no Modified() on the list.
itk::ModifiedTimeType PropertyList::GetMTime() const
{
  itk::ModifiedTimeType time = Superclass::GetMTime();
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (const auto& entry : m_Properties)
    time = std::max(time, entry.second->GetMTime());
  return time;
}
} // namespace vrex
