/*
 * Offers a two-way enumeration, id 0 "UniColor" and id 1 "VectorMagnitude", settable by id or by
 * name, whose constructors register both entries before choosing a value.
 */
#include "vrexRegVisColorStyleProperty.h"

namespace vrex
{
  RegVisColorStyleProperty::RegVisColorStyleProperty()
  {
    AddTypes();
    SetValue(IdType(0));
  }

  RegVisColorStyleProperty::RegVisColorStyleProperty(const IdType& value)
  {
    AddTypes();
    // An id outside the two entries, such as 2, falls back to 0.
    if (!IsValidEnumerationValue(value) || !SetValue(value))
      SetValue(IdType(0));
  }

  RegVisColorStyleProperty::RegVisColorStyleProperty(const std::string& value)
  {
    AddTypes();
    if (!IsValidEnumerationValue(value) || !SetValue(value))
      SetValue(IdType(0));
  }

  RegVisColorStyleProperty::~RegVisColorStyleProperty() = default;

  RegVisColorStyleProperty::Pointer RegVisColorStyleProperty::New(const IdType& value)
  {
    Pointer result = new RegVisColorStyleProperty(value);
    // The raw object starts with one reference and the smart pointer adds another; dropping one
    // leaves result as sole owner.
    result->UnRegister();
    return result;
  }

  RegVisColorStyleProperty::Pointer RegVisColorStyleProperty::New(const std::string& value)
  {
    Pointer result = new RegVisColorStyleProperty(value);
    result->UnRegister();
    return result;
  }

  bool RegVisColorStyleProperty::AddEnum(const std::string& name, const IdType& id)
  {
    return Superclass::AddEnum(name, id);
  }

  void RegVisColorStyleProperty::AddTypes()
  {
    AddEnum("UniColor", IdType(0));
    AddEnum("VectorMagnitude", IdType(1));
  }
} // namespace vrex
