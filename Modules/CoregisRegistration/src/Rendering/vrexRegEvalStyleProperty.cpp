/*
 * Holds the evaluation style as an enumeration whose ids select the drawing branch in the 2D
 * mapper. Each constructor registers the names before it checks or sets a value, and an unknown id
 * or name falls back to 0, "Blend".
 */
#include "vrexRegEvalStyleProperty.h"

namespace vrex
{
  RegEvalStyleProperty::RegEvalStyleProperty()
  {
    AddTypes();
    SetValue(IdType(0));
  }

  RegEvalStyleProperty::RegEvalStyleProperty(const IdType& value)
  {
    AddTypes();
    if (!IsValidEnumerationValue(value) || !SetValue(value))
      SetValue(IdType(0));
  }

  RegEvalStyleProperty::RegEvalStyleProperty(const std::string& value)
  {
    AddTypes();
    if (!IsValidEnumerationValue(value) || !SetValue(value))
      SetValue(IdType(0));
  }

  RegEvalStyleProperty::~RegEvalStyleProperty() = default;

  RegEvalStyleProperty::Pointer RegEvalStyleProperty::New(const IdType& value)
  {
    Pointer result = new RegEvalStyleProperty(value);
    // The new object starts with one reference and the smart pointer adds its own; dropping the
    // first leaves the pointer as sole owner.
    result->UnRegister();
    return result;
  }

  RegEvalStyleProperty::Pointer RegEvalStyleProperty::New(const std::string& value)
  {
    Pointer result = new RegEvalStyleProperty(value);
    result->UnRegister();
    return result;
  }

  bool RegEvalStyleProperty::AddEnum(const std::string& name, const IdType& id)
  {
    return Superclass::AddEnum(name, id);
  }

  void RegEvalStyleProperty::AddTypes()
  {
    // The ids must match the switch cases in GenerateDataForRenderer.
    AddEnum("Blend", IdType(0));
    AddEnum("Color Blend", IdType(1));
    AddEnum("Checkerboard", IdType(2));
    AddEnum("Wipe", IdType(3));
    AddEnum("Difference", IdType(4));
    AddEnum("Contour", IdType(5));
  }
} // namespace vrex
