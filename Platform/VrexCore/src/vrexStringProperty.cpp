/*
 * Implements a property holding one std::string. SetValue reports a modification only when the
 * text differs, while New and Assign write the value directly without calling Modified themselves.
 */
#include "vrexStringProperty.h"

namespace vrex
{
StringProperty::StringProperty() = default;

StringProperty::StringProperty(const std::string& value)
  : m_Value(value)
{
}

StringProperty::StringProperty(const StringProperty& other)
  : BaseProperty(other)
  , m_Value(other.m_Value)
{
}

StringProperty::~StringProperty() = default;

StringProperty::Pointer StringProperty::New(const std::string& value)
{
  Pointer property = New();
  property->m_Value = value;
  return property;
}

StringProperty::Pointer StringProperty::New(const char* value)
{
  // A null pointer becomes an empty string, since constructing std::string from null is undefined.
  return New(std::string(value ? value : ""));
}

void StringProperty::SetValue(const std::string& value)
{
  if (value != m_Value)
  {
    m_Value = value;
    this->Modified();
  }
}

std::string StringProperty::GetValue() const
{
  return m_Value;
}

std::string StringProperty::GetValueAsString() const
{
  return GetValue();
}

bool StringProperty::IsEqual(const BaseProperty& other) const
{
  // The cast is unchecked, so other must be a StringProperty.
  return m_Value == static_cast<const Self&>(other).m_Value;
}

void StringProperty::Assign(const BaseProperty& other)
{
  m_Value = static_cast<const Self&>(other).m_Value;
}
} // namespace vrex
