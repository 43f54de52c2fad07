/*
 * Accepts a node whose data reports exactly the given class name.
 */
#include "vrexNodePredicateDataType.h"

#include "vrexDataNode.h"
#include "vrexException.h"

namespace vrex
{
NodePredicateDataType::NodePredicateDataType(const std::string& className)
  : m_ValidDataType(className)
{
}

NodePredicateDataType::~NodePredicateDataType() = default;

NodePredicateDataType::Pointer NodePredicateDataType::New(const char* className)
{
  if (!className)
    vrexThrow() << "Cannot test for a data type without a class name.";
  return New(std::string(className));
}

NodePredicateDataType::Pointer NodePredicateDataType::New(const std::string& className)
{
  Pointer predicate = new NodePredicateDataType(className);
  // Gives up the reference left from construction; the smart pointer holds its own.
  predicate->UnRegister();
  return predicate;
}

bool NodePredicateDataType::CheckNode(const DataNode* node) const
{
  if (!node)
    return false;
  const BaseData* data = node->GetData();
  // Compares the name text, so a subclass that reports its own name does not match the name of its
  // base class.
  return data && m_ValidDataType == data->GetNameOfClass();
}
} // namespace vrex
