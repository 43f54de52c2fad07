/*
 * Holds the wipe layout as an enumeration of three named ids, which the 2D mapper translates into
 * a VTK wipe mode. The constructors fill the enumeration first, since validation works against the
 * registered entries; a value that is not among them becomes 0, "Cross".
 */
#include "vrexRegEvalWipeStyleProperty.h"

namespace vrex
{
  RegEvalWipeStyleProperty::RegEvalWipeStyleProperty()
  {
    AddTypes();
    SetValue(IdType(0));
  }

  RegEvalWipeStyleProperty::RegEvalWipeStyleProperty(const IdType& value)
  {
    AddTypes();
    if (!IsValidEnumerationValue(value) || !SetValue(value))
      SetValue(IdType(0));
  }

  RegEvalWipeStyleProperty::RegEvalWipeStyleProperty(const std::string& value)
  {
    AddTypes();
    if (!IsValidEnumerationValue(value) || !SetValue(value))
      SetValue(IdType(0));
  }

  RegEvalWipeStyleProperty::~RegEvalWipeStyleProperty() = default;

  RegEvalWipeStyleProperty::Pointer RegEvalWipeStyleProperty::New(const IdType& value)
  {
    Pointer result = new RegEvalWipeStyleProperty(value);
    // Removes the reference the object was created with, so that it is deleted when the last smart
    // pointer goes.
    result->UnRegister();
    return result;
  }

  RegEvalWipeStyleProperty::Pointer RegEvalWipeStyleProperty::New(const std::string& value)
  {
    Pointer result = new RegEvalWipeStyleProperty(value);
    result->UnRegister();
    return result;
  }

  bool RegEvalWipeStyleProperty::AddEnum(const std::string& name, const IdType& id)
  {
    return Superclass::AddEnum(name, id);
  }

  void RegEvalWipeStyleProperty::AddTypes()
  {
    // PrepareWipe turns 0 into the quad wipe, 1 into horizontal and 2 into vertical.
    AddEnum("Cross", IdType(0));
    AddEnum("Horizontal wipe", IdType(1));
    AddEnum("Vertical wipe", IdType(2));
  }
} // namespace vrex
