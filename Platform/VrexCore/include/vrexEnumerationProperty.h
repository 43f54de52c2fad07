#ifndef VREXENUMERATIONPROPERTY_H
#define VREXENUMERATIONPROPERTY_H

#include "vrexBaseProperty.h"

#include <map>
#include <vector>

namespace vrex
{
// A current value chosen among entries (id, name). Deriving classes add their
// entries with AddEnum and set their default. Equal when of the same class
// with the same entries and current value.
//
// Clone() always yields a plain EnumerationProperty with the same entries and
// value, also for instances of deriving classes (they do not repeat the clone
// macro); deriving classes' CreateAnother still gives a new default instance.
// Deriving classes use vrexNewMacro, not itkNewMacro: the latter adds a
// Clone() of the deriving type, which answers null for this plain copy.
class VREXCORE_EXPORT EnumerationProperty : public BaseProperty
{
public:
  vrexClassMacro(EnumerationProperty, BaseProperty);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);

  using IdType = unsigned int;
  using EnumIdsContainerType = std::map<IdType, std::string>;
  using EnumStringsContainerType = std::map<std::string, IdType>;
  using EnumConstIterator = EnumIdsContainerType::const_iterator;

  // False (and no change) for an id or name that is no entry.
  virtual bool SetValue(IdType id);
  virtual bool SetValue(const std::string& name);
  bool SetValue(const char* name) { return SetValue(std::string(name ? name : "")); }

  // The current id; it may be no entry while none was set.
  virtual IdType GetValueAsId() const;
  // The current entry's name, "" while the current id is no entry.
  std::string GetValueAsString() const override;

  virtual bool IsValidEnumerationValue(IdType id) const;
  virtual bool IsValidEnumerationValue(const std::string& name) const;
  EnumIdsContainerType::size_type Size() const;
  // Entries in id order.
  EnumConstIterator Begin() const;
  EnumConstIterator End() const;
  // Throw vrex::Exception for an id or name that is no entry.
  std::string GetEnumString(IdType id) const;
  IdType GetEnumId(const std::string& name) const;
  std::vector<IdType> GetEnumIds() const;
  std::vector<std::string> GetEnumStrings() const;
  const EnumIdsContainerType& GetEnumIdsMap() const { return m_IdMap; }

  // Removes all entries; the current id becomes 0.
  virtual void Clear();

protected:
  EnumerationProperty();
  EnumerationProperty(const EnumerationProperty& other);
  ~EnumerationProperty() override;

  // Adds an entry; false when the id or the name is taken.
  virtual bool AddEnum(const std::string& name, const IdType& id);

  bool IsEqual(const BaseProperty& other) const override;
  void Assign(const BaseProperty& other) override;

private:
  EnumIdsContainerType m_IdMap;
  EnumStringsContainerType m_StringMap;
  IdType m_CurrentValue = 0;
};
} // namespace vrex

#endif
