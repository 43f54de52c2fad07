/*
 * Accepts a node that carries a named property and, if a reference was given, whose property
 * equals it. The lookup is made on the node itself with the stored renderer, not on the node's
 * data.
 */
#include "vrexNodePredicateProperty.h"

#include "vrexDataNode.h"
#include "vrexException.h"

namespace vrex
{
NodePredicateProperty::NodePredicateProperty(const std::string& propertyName,
                                             BaseProperty* referenceProperty,
                                             const BaseRenderer* renderer)
  : m_PropertyName(propertyName)
  , m_ReferenceProperty(referenceProperty)
  , m_Renderer(renderer)
{
}

NodePredicateProperty::~NodePredicateProperty() = default;

NodePredicateProperty::Pointer NodePredicateProperty::New(const char* propertyName,
                                                          BaseProperty* referenceProperty,
                                                          const BaseRenderer* renderer)
{
  // Checked before the conversion, because a std::string must not be built from null. An empty
  // name is let through.
  if (!propertyName)
    vrexThrow() << "Cannot test for a node property without a name.";
  return New(std::string(propertyName), referenceProperty, renderer);
}

NodePredicateProperty::Pointer NodePredicateProperty::New(const std::string& propertyName,
                                                          BaseProperty* referenceProperty,
                                                          const BaseRenderer* renderer)
{
  Pointer predicate = new NodePredicateProperty(propertyName, referenceProperty, renderer);
  // Releases the reference that construction left, so the returned pointer is the sole owner.
  predicate->UnRegister();
  return predicate;
}

bool NodePredicateProperty::CheckNode(const DataNode* node) const
{
  if (!node)
    return false;
  const BaseProperty* property = node->GetProperty(m_PropertyName, m_Renderer, false);
  if (!property)
    return false;
  // A null reference turns the test into one for mere presence.
  return !m_ReferenceProperty || *property == *m_ReferenceProperty;
}
} // namespace vrex
