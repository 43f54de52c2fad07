#ifndef VREXMODELFITSTATICPARAMETERMAP_H
#define VREXMODELFITSTATICPARAMETERMAP_H

#include "vrexModelFitExports.h"

#include <map>
#include <string>
#include <vector>

namespace vrex
{
namespace modelFit
{
// The static parameters of a fit by name. Iterates in ascending name order
// (the order in which a fit's parameter table lists them). Plain value type.
class VREXMODELFIT_EXPORT StaticParameterMap
{
public:
  using NameType = std::string;
  using ValueType = std::vector<double>;
  using MapType = std::map<NameType, ValueType>;
  using const_iterator = MapType::const_iterator;

  // Adds or replaces.
  void Add(const NameType& name, const ValueType& value);
  // Throws vrex::Exception for an unknown name.
  const ValueType& Get(const NameType& name) const;
  bool Contains(const NameType& name) const;
  MapType::size_type GetMapSize() const { return m_Map.size(); }
  void Clear() { m_Map.clear(); }

  const_iterator begin() const { return m_Map.begin(); }
  const_iterator end() const { return m_Map.end(); }

  bool operator==(const StaticParameterMap& other) const { return m_Map == other.m_Map; }
  bool operator!=(const StaticParameterMap& other) const { return !(*this == other); }

private:
  MapType m_Map;
};
} // namespace modelFit
} // namespace vrex

#endif
