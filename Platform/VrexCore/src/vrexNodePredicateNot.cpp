/*
 * Inverts the answer of another predicate for non-null nodes.
 */
#include "vrexNodePredicateNot.h"

#include "vrexException.h"

namespace vrex
{
NodePredicateNot::NodePredicateNot(const NodePredicateBase* predicate)
  : m_Predicate(predicate)
{
}

NodePredicateNot::~NodePredicateNot() = default;

NodePredicateNot::Pointer NodePredicateNot::New(const NodePredicateBase* predicate)
{
  // Refused here so that CheckNode can dereference m_Predicate unchecked.
  if (!predicate)
    vrexThrow() << "Cannot negate a null predicate.";
  Pointer result = new NodePredicateNot(predicate);
  result->UnRegister();
  return result;
}

bool NodePredicateNot::CheckNode(const DataNode* node) const
{
  // A null node is rejected before the negation, which would otherwise turn the operand's refusal
  // into acceptance.
  return node && !m_Predicate->CheckNode(node);
}
} // namespace vrex
