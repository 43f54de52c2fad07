/*
 * Stores values under keys. Setting an existing key replaces its value, and reading an unknown key
 * throws, so callers that are not sure ask ValueExists first.
 */
#include "vrexScalarListLookupTable.h"

#include <vrexException.h>

namespace vrex
{
void ScalarListLookupTable::SetTableValue(const KeyType& key, const ValueType& value)
{
  m_LookupTable[key] = value;
}

bool ScalarListLookupTable::ValueExists(const KeyType& key) const
{
  return m_LookupTable.find(key) != m_LookupTable.end();
}

// The result refers to the entry inside the table; setting the same key again changes what the
// caller sees.
const ScalarListLookupTable::ValueType& ScalarListLookupTable::GetTableValue(const KeyType& key) const
{
  const auto found = m_LookupTable.find(key);
  if (found == m_LookupTable.end())
    vrexThrow() << "The lookup table has no entry \"" << key << "\".";
  return found->second;
}
} // namespace vrex
