/*
 * Lets a callable serve as a node predicate.
 */
#include "vrexNodePredicateFunction.h"

#include "vrexException.h"

namespace vrex
{
NodePredicateFunction::NodePredicateFunction(const FunctionType& function)
  : m_Function(function)
{
}

NodePredicateFunction::~NodePredicateFunction() = default;

NodePredicateFunction::Pointer NodePredicateFunction::New(const FunctionType& function)
{
  // Refused here so that CheckNode can call m_Function unchecked.
  if (!function)
    vrexThrow() << "Cannot build a function predicate without a function.";
  Pointer predicate = new NodePredicateFunction(function);
  predicate->UnRegister();
  return predicate;
}

bool NodePredicateFunction::CheckNode(const DataNode* node) const
{
  // The short circuit spares the function from handling null nodes.
  return node && m_Function(node);
}
} // namespace vrex
