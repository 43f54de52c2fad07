#ifndef VREXBASEPROPERTY_H
#define VREXBASEPROPERTY_H

#include "vrexCommon.h"
#include "vrexCoreExports.h"

#include <itkObject.h>

#include <string>

namespace vrex
{
// Base of all properties. Two properties are equal only when they are of the
// same dynamic class and hold equal values. Every value change advances the
// modification time (GetMTime), which renderers compare to decide what is
// outdated. Properties are not synchronised; the property lists that hold
// them are.
class VREXCORE_EXPORT BaseProperty : public itk::Object
{
public:
  vrexClassMacro(BaseProperty, itk::Object);

  // Deep copy of the dynamic class's value (see vrexCloneMacro).
  Pointer Clone() const;

  virtual std::string GetValueAsString() const;

  bool operator==(const BaseProperty& other) const;
  bool operator!=(const BaseProperty& other) const { return !(*this == other); }

  // Copies other's value when it is of the same dynamic class (false and no
  // change otherwise). Modified() is called only when the value changes.
  bool AssignProperty(const BaseProperty& other);

  itk::LightObject::Pointer InternalClone() const override = 0;

protected:
  BaseProperty();
  BaseProperty(const BaseProperty& other);
  ~BaseProperty() override;

  // other is of the same dynamic class as this.
  virtual bool IsEqual(const BaseProperty& other) const = 0;
  virtual void Assign(const BaseProperty& other) = 0;

private:
  BaseProperty& operator=(const BaseProperty&) = delete;
};
} // namespace vrex

#endif
