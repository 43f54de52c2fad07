#include "vrexModelFitStaticParameterMap.h"

#include <vrexException.h>

namespace vrex
{
namespace modelFit
{
void StaticParameterMap::Add(const NameType& name, const ValueType& value)
{
  m_Map[name] = value;
}

const StaticParameterMap::ValueType& StaticParameterMap::Get(const NameType& name) const
{
  const auto found = m_Map.find(name);
  if (found == m_Map.end())
    vrexThrow() << "The fit has no static parameter \"" << name << "\".";
  return found->second;
}

bool StaticParameterMap::Contains(const NameType& name) const
{
  return m_Map.find(name) != m_Map.end();
}
} // namespace modelFit
} // namespace vrex
