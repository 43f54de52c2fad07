/*
 * Common ground of the property classes: copying, comparing and assigning through the base class,
 * with the value itself left to the subclass's IsEqual and Assign.
 */
#include "vrexBaseProperty.h"

#include "vrexIPropertyOwner.h"

#include <typeinfo>

namespace vrex
{
BaseProperty::BaseProperty() = default;

BaseProperty::BaseProperty(const BaseProperty&)
  : itk::Object()
{
}

BaseProperty::~BaseProperty() = default;

BaseProperty::Pointer BaseProperty::Clone() const
{
  itk::LightObject::Pointer copy = this->InternalClone();
  return Pointer(dynamic_cast<BaseProperty*>(copy.GetPointer()));
}

std::string BaseProperty::GetValueAsString() const
{
  return "n/a";
}

bool BaseProperty::operator==(const BaseProperty& other) const
{
  // The exact types are compared first, because a subclass may cast the other property without a
  // check, as ColorProperty does.
  return typeid(*this) == typeid(other) && this->IsEqual(other);
}

bool BaseProperty::AssignProperty(const BaseProperty& other)
{
  if (typeid(*this) != typeid(other))
    return false;
  if (this == &other || this->IsEqual(other))
    return true;
  this->Assign(other);
  this->Modified();
  return true;
}

IPropertyProvider::~IPropertyProvider() = default;
IPropertyOwner::~IPropertyOwner() = default;
} // namespace vrex
