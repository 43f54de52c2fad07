/*
 * Holds a lookup table as a property value. New and SetLookupTable share the caller's table, while
 * the copy constructor and Assign clone it, so that editing a copy leaves the source alone.
 */
#include "vrexLookupTableProperty.h"

#include <algorithm>

namespace vrex
{
LookupTableProperty::LookupTableProperty()
  : m_LookupTable(LookupTable::New())
{
}

LookupTableProperty::LookupTableProperty(const LookupTableProperty& other)
  : BaseProperty(other)
  , m_LookupTable(other.m_LookupTable->Clone())
{
}

LookupTableProperty::~LookupTableProperty() = default;

LookupTableProperty::Pointer LookupTableProperty::New(LookupTable* lookupTable)
{
  Pointer property = New();
  if (lookupTable)
    property->m_LookupTable = lookupTable;
  return property;
}

// Null is ignored, which keeps m_LookupTable non-null for the methods that dereference it
// unchecked.
void LookupTableProperty::SetLookupTable(LookupTable* lookupTable)
{
  if (lookupTable && lookupTable != m_LookupTable.GetPointer())
  {
    m_LookupTable = lookupTable;
    this->Modified();
  }
}

std::string LookupTableProperty::GetValueAsString() const
{
  return LookupTable::GetTypeName(m_LookupTable->GetType());
}

// Takes the table's own time into account, so an edit made through the shared table also counts as
// a change of the property.
itk::ModifiedTimeType LookupTableProperty::GetMTime() const
{
  return std::max(BaseProperty::GetMTime(), m_LookupTable->GetMTime());
}

bool LookupTableProperty::IsEqual(const BaseProperty& other) const
{
  return *m_LookupTable == *static_cast<const Self&>(other).m_LookupTable;
}

void LookupTableProperty::Assign(const BaseProperty& other)
{
  m_LookupTable = static_cast<const Self&>(other).m_LookupTable->Clone();
}
} // namespace vrex
