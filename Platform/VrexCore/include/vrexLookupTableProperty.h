#ifndef VREXLOOKUPTABLEPROPERTY_H
#define VREXLOOKUPTABLEPROPERTY_H

#include "vrexBaseProperty.h"
#include "vrexLookupTable.h"

namespace vrex
{
// A property holding a LookupTable (a new grey table by default). Equal
// when the tables hold the same entries and range; a clone copies the
// table. Text form: the table type's name.
class VREXCORE_EXPORT LookupTableProperty : public BaseProperty
{
public:
  vrexClassMacro(LookupTableProperty, BaseProperty);
  vrexNewMacro(Self);
  static Pointer New(LookupTable* lookupTable);
  vrexCloneMacro(Self);

  LookupTable* GetLookupTable() const { return m_LookupTable; }
  LookupTable* GetValue() const { return m_LookupTable; }
  // Null is ignored; Modified() on a change of the held table.
  void SetLookupTable(LookupTable* lookupTable);
  void SetValue(LookupTable* lookupTable) { SetLookupTable(lookupTable); }

  std::string GetValueAsString() const override;
  // The newer of its own time and the held table's (SetType), so that
  // changing the table's type makes the property outdated.
  itk::ModifiedTimeType GetMTime() const override;

protected:
  LookupTableProperty();
  LookupTableProperty(const LookupTableProperty& other);
  ~LookupTableProperty() override;
  bool IsEqual(const BaseProperty& other) const override;
  void Assign(const BaseProperty& other) override;

private:
  LookupTable::Pointer m_LookupTable;
};
} // namespace vrex

#endif
