/*
 * Accepts a node whose data object carries a named property and, if a reference was given, equals
 * it. The property is looked up on the data, not on the node.
 */
#include "vrexNodePredicateDataProperty.h"

#include "vrexDataNode.h"
#include "vrexException.h"

namespace vrex
{
NodePredicateDataProperty::NodePredicateDataProperty(const std::string& propertyName, BaseProperty* referenceProperty)
  : m_PropertyName(propertyName)
  , m_ReferenceProperty(referenceProperty)
{
}

NodePredicateDataProperty::~NodePredicateDataProperty() = default;

NodePredicateDataProperty::Pointer NodePredicateDataProperty::New(const char* propertyName,
                                                                  BaseProperty* referenceProperty)
{
  // Must come before the conversion, as building a std::string from null is undefined.
  if (!propertyName)
    vrexThrow() << "Cannot test for a data property without a name.";
  return New(std::string(propertyName), referenceProperty);
}

NodePredicateDataProperty::Pointer NodePredicateDataProperty::New(const std::string& propertyName,
                                                                  BaseProperty* referenceProperty)
{
  Pointer predicate = new NodePredicateDataProperty(propertyName, referenceProperty);
  // An ITK object starts with a reference count of 1 and the smart pointer adds another. Dropping
  // the first leaves the pointer as sole owner.
  predicate->UnRegister();
  return predicate;
}

bool NodePredicateDataProperty::CheckNode(const DataNode* node) const
{
  if (!node)
    return false;
  BaseData::Pointer data = node->GetData();
  if (!data)
    return false;
  const BaseProperty::Pointer property = data->GetProperty(m_PropertyName);
  if (!property)
    return false;
  // Without a reference, the presence of the property is enough.
  return !m_ReferenceProperty || *property == *m_ReferenceProperty;
}
} // namespace vrex
