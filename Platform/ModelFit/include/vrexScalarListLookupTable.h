#ifndef VREXSCALARLISTLOOKUPTABLE_H
#define VREXSCALARLISTLOOKUPTABLE_H

#include "vrexModelFitExports.h"

#include <map>
#include <string>
#include <vector>

namespace vrex
{
// A table of named lists of doubles (the input data of a fit, such as the
// "ROI" mean curve or the "AIF"). Plain value type; keys iterate in
// ascending order.
class VREXMODELFIT_EXPORT ScalarListLookupTable
{
public:
  using KeyType = std::string;
  using ValueType = std::vector<double>;
  using LookupTableType = std::map<KeyType, ValueType>;

  void SetTableValue(const KeyType& key, const ValueType& value);
  bool ValueExists(const KeyType& key) const;
  // Throws vrex::Exception for an unknown key.
  const ValueType& GetTableValue(const KeyType& key) const;
  const LookupTableType& GetLookupTable() const { return m_LookupTable; }
  void SetLookupTable(const LookupTableType& table) { m_LookupTable = table; }

  bool operator==(const ScalarListLookupTable& other) const { return m_LookupTable == other.m_LookupTable; }
  bool operator!=(const ScalarListLookupTable& other) const { return !(*this == other); }

private:
  LookupTableType m_LookupTable;
};
} // namespace vrex

#endif
