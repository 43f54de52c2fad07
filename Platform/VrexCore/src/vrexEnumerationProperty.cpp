/*
 * Holds a value that must be one of a set of entries, each pairing an id with a name. The entries
 * are kept in two maps, one for each direction of lookup, which AddEnum, Clear and Assign change
 * together. An entry has to be added before SetValue accepts it.
 */
#include "vrexEnumerationProperty.h"

#include "vrexException.h"

namespace vrex
{
EnumerationProperty::EnumerationProperty() = default;

EnumerationProperty::EnumerationProperty(const EnumerationProperty& other)
  : BaseProperty(other)
  , m_IdMap(other.m_IdMap)
  , m_StringMap(other.m_StringMap)
  , m_CurrentValue(other.m_CurrentValue)
{
}

EnumerationProperty::~EnumerationProperty() = default;

// Refuses an entry if either half is taken, which keeps the maps exact inverses: after ("Linear",
// 1), both ("Cubic", 1) and ("Linear", 2) return false and change nothing.
bool EnumerationProperty::AddEnum(const std::string& name, const IdType& id)
{
  if (m_IdMap.count(id) || m_StringMap.count(name))
    return false;
  m_IdMap[id] = name;
  m_StringMap[name] = id;
  this->Modified();
  return true;
}

// An unknown id returns false and keeps the old value. Setting the current id again returns true
// without calling Modified().
bool EnumerationProperty::SetValue(IdType id)
{
  if (!IsValidEnumerationValue(id))
    return false;
  if (id != m_CurrentValue)
  {
    m_CurrentValue = id;
    this->Modified();
  }
  return true;
}

bool EnumerationProperty::SetValue(const std::string& name)
{
  const auto it = m_StringMap.find(name);
  return it != m_StringMap.end() && SetValue(it->second);
}

EnumerationProperty::IdType EnumerationProperty::GetValueAsId() const
{
  return m_CurrentValue;
}

// Returns an empty string while the current id is no entry, as after Clear(); GetEnumString throws
// for such an id.
std::string EnumerationProperty::GetValueAsString() const
{
  const auto it = m_IdMap.find(m_CurrentValue);
  return it == m_IdMap.end() ? std::string() : it->second;
}

bool EnumerationProperty::IsValidEnumerationValue(IdType id) const
{
  return m_IdMap.count(id) > 0;
}

bool EnumerationProperty::IsValidEnumerationValue(const std::string& name) const
{
  return m_StringMap.count(name) > 0;
}

EnumerationProperty::EnumIdsContainerType::size_type EnumerationProperty::Size() const
{
  return m_IdMap.size();
}

EnumerationProperty::EnumConstIterator EnumerationProperty::Begin() const
{
  return m_IdMap.begin();
}

EnumerationProperty::EnumConstIterator EnumerationProperty::End() const
{
  return m_IdMap.end();
}

std::string EnumerationProperty::GetEnumString(IdType id) const
{
  const auto it = m_IdMap.find(id);
  if (it == m_IdMap.end())
    vrexThrow() << "The id " << id << " is no entry of this " << GetNameOfClass() << ".";
  return it->second;
}

EnumerationProperty::IdType EnumerationProperty::GetEnumId(const std::string& name) const
{
  const auto it = m_StringMap.find(name);
  if (it == m_StringMap.end())
    vrexThrow() << "The name \"" << name << "\" is no entry of this " << GetNameOfClass() << ".";
  return it->second;
}

// Goes through the same map as GetEnumStrings, so equal positions in the two results belong to the
// same entry.
std::vector<EnumerationProperty::IdType> EnumerationProperty::GetEnumIds() const
{
  std::vector<IdType> ids;
  for (const auto& entry : m_IdMap)
    ids.push_back(entry.first);
  return ids;
}

std::vector<std::string> EnumerationProperty::GetEnumStrings() const
{
  std::vector<std::string> names;
  for (const auto& entry : m_IdMap)
    names.push_back(entry.second);
  return names;
}

void EnumerationProperty::Clear()
{
  m_IdMap.clear();
  m_StringMap.clear();
  // After this, 0 is no valid value until an entry with id 0 is added.
  m_CurrentValue = 0;
  this->Modified();
}

bool EnumerationProperty::IsEqual(const BaseProperty& other) const
{
  // The cast is unchecked, so the caller must pass a property of this type; the same holds for
  // Assign.
  const auto& o = static_cast<const Self&>(other);
  // The entries count too, not just the value. m_StringMap needs no comparison, being the inverse
  // of m_IdMap.
  return m_CurrentValue == o.m_CurrentValue && m_IdMap == o.m_IdMap;
}

void EnumerationProperty::Assign(const BaseProperty& other)
{
  const auto& o = static_cast<const Self&>(other);
  m_IdMap = o.m_IdMap;
  m_StringMap = o.m_StringMap;
  m_CurrentValue = o.m_CurrentValue;
}
} // namespace vrex
