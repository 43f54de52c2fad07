/*
 * Offers a two-way enumeration for the mapping direction, id 0 "Direct" and id 1 "Inverse", with 1
 * as the value whenever none or an unknown one is given.
 */
#include "vrexRegVisDirectionProperty.h"

namespace vrex
{
  RegVisDirectionProperty::RegVisDirectionProperty()
  {
    AddTypes();
    SetValue(IdType(1));
  }

  RegVisDirectionProperty::RegVisDirectionProperty(const IdType& value)
  {
    AddTypes();
    if (!IsValidEnumerationValue(value) || !SetValue(value))
      SetValue(IdType(1));
  }

  RegVisDirectionProperty::RegVisDirectionProperty(const std::string& value)
  {
    AddTypes();
    // The name must match a registered entry, so "Direct" gives id 0, while an unregistered name
    // ends up as id 1.
    if (!IsValidEnumerationValue(value) || !SetValue(value))
      SetValue(IdType(1));
  }

  RegVisDirectionProperty::~RegVisDirectionProperty() = default;

  RegVisDirectionProperty::Pointer RegVisDirectionProperty::New(const IdType& value)
  {
    Pointer result = new RegVisDirectionProperty(value);
    result->UnRegister();
    return result;
  }

  RegVisDirectionProperty::Pointer RegVisDirectionProperty::New(const std::string& value)
  {
    Pointer result = new RegVisDirectionProperty(value);
    result->UnRegister();
    return result;
  }

  bool RegVisDirectionProperty::AddEnum(const std::string& name, const IdType& id)
  {
    return Superclass::AddEnum(name, id);
  }

  void RegVisDirectionProperty::AddTypes()
  {
    // GetRelevantRegKernelOfNode tests for id 0 by number, so these ids must keep their meaning.
    AddEnum("Direct", IdType(0));
    AddEnum("Inverse", IdType(1));
  }
} // namespace vrex
