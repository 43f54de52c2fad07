#ifndef VREXNODEPREDICATEDATAPROPERTY_H
#define VREXNODEPREDICATEDATAPROPERTY_H

#include "vrexBaseProperty.h"
#include "vrexNodePredicateBase.h"

#include <string>

namespace vrex
{
// True when the node's data holds the property, and, when a reference value
// is given, the property equals it (same class and value). The reference
// value is kept alive.
class VREXCORE_EXPORT NodePredicateDataProperty : public NodePredicateBase
{
public:
  vrexClassMacro(NodePredicateDataProperty, NodePredicateBase);
  // Throws vrex::Exception for a null name.
  static Pointer New(const char* propertyName, BaseProperty* referenceProperty = nullptr);
  static Pointer New(const std::string& propertyName, BaseProperty* referenceProperty = nullptr);

  bool CheckNode(const DataNode* node) const override;

protected:
  NodePredicateDataProperty(const std::string& propertyName, BaseProperty* referenceProperty);
  ~NodePredicateDataProperty() override;

private:
  std::string m_PropertyName;
  BaseProperty::ConstPointer m_ReferenceProperty;
};
} // namespace vrex

#endif
