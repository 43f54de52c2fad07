#ifndef VREXNODEPREDICATEPROPERTY_H
#define VREXNODEPREDICATEPROPERTY_H

#include "vrexBaseProperty.h"
#include "vrexNodePredicateBase.h"

#include <string>

namespace vrex
{
class BaseRenderer;

// True when the node itself (its list for the renderer, then its
// renderer-independent list; never its data) holds the property, and, when
// a reference value is given, the property equals it (same class and
// value). The reference value is kept alive.
class VREXCORE_EXPORT NodePredicateProperty : public NodePredicateBase
{
public:
  vrexClassMacro(NodePredicateProperty, NodePredicateBase);
  // Throws vrex::Exception for a null name.
  static Pointer New(const char* propertyName,
                     BaseProperty* referenceProperty = nullptr,
                     const BaseRenderer* renderer = nullptr);
  static Pointer New(const std::string& propertyName,
                     BaseProperty* referenceProperty = nullptr,
                     const BaseRenderer* renderer = nullptr);

  bool CheckNode(const DataNode* node) const override;

protected:
  NodePredicateProperty(const std::string& propertyName,
                        BaseProperty* referenceProperty,
                        const BaseRenderer* renderer);
  ~NodePredicateProperty() override;

private:
  std::string m_PropertyName;
  BaseProperty::ConstPointer m_ReferenceProperty;
  const BaseRenderer* m_Renderer;
};
} // namespace vrex

#endif
