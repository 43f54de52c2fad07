/*
 * Holds one text as a property value, read and written through virtual accessors so that a
 * subclass can store its text differently.
 */
#ifndef VREXSTRINGPROPERTY_H
#define VREXSTRINGPROPERTY_H

#include "vrexBaseProperty.h"

namespace vrex
{
// A text property. A null const char* is taken as "".
class VREXCORE_EXPORT StringProperty : public BaseProperty
{
public:
  vrexClassMacro(StringProperty, BaseProperty);
  vrexNewMacro(Self);
  static Pointer New(const std::string& value);
  static Pointer New(const char* value);
  vrexCloneMacro(Self);

  virtual void SetValue(const std::string& value);
  // Constructing a std::string from null is undefined, hence the check; forwarding to the virtual
  // overload lets a subclass's override receive C strings too.
  void SetValue(const char* value) { SetValue(std::string(value ? value : "")); }
  virtual std::string GetValue() const;
  std::string GetValueAsString() const override;

protected:
  StringProperty();
  explicit StringProperty(const std::string& value);
  StringProperty(const StringProperty& other);
  ~StringProperty() override;

  bool IsEqual(const BaseProperty& other) const override;
  void Assign(const BaseProperty& other) override;

  std::string m_Value;
};
} // namespace vrex

#endif
