/*
 * Offers the display styles of a registration as an enumeration property that starts at Grid, id
 * 0. The constructors register the names first, because the validity check and the setter work on
 * registered entries.
 */
#include "vrexRegVisStyleProperty.h"

namespace vrex
{
  RegVisStyleProperty::RegVisStyleProperty()
  {
    AddTypes();
    SetValue(IdType(0));
  }

  RegVisStyleProperty::RegVisStyleProperty(const IdType& value)
  {
    AddTypes();
    // An unknown value falls back instead of failing: id 7 has no entry, so the property ends up
    // as Grid.
    if (!IsValidEnumerationValue(value) || !SetValue(value))
      SetValue(IdType(0));
  }

  RegVisStyleProperty::RegVisStyleProperty(const std::string& value)
  {
    AddTypes();
    if (!IsValidEnumerationValue(value) || !SetValue(value))
      SetValue(IdType(0));
  }

  RegVisStyleProperty::~RegVisStyleProperty() = default;

  RegVisStyleProperty::Pointer RegVisStyleProperty::New(const IdType& value)
  {
    Pointer result = new RegVisStyleProperty(value);
    // The raw new already holds one reference and the smart pointer adds a second; dropping one
    // leaves the pointer as sole owner.
    result->UnRegister();
    return result;
  }

  RegVisStyleProperty::Pointer RegVisStyleProperty::New(const std::string& value)
  {
    Pointer result = new RegVisStyleProperty(value);
    result->UnRegister();
    return result;
  }

  bool RegVisStyleProperty::AddEnum(const std::string& name, const IdType& id)
  {
    return Superclass::AddEnum(name, id);
  }

  void RegVisStyleProperty::AddTypes()
  {
    AddEnum("Grid", IdType(0));
    AddEnum("Glyph", IdType(1));
    AddEnum("Points", IdType(2));
  }
} // namespace vrex
