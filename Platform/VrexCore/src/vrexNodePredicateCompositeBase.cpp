/*
 * Maintains the operand list that composite predicates evaluate in order of insertion.
 */
#include "vrexNodePredicateCompositeBase.h"

#include "vrexException.h"

#include <algorithm>

namespace vrex
{
NodePredicateCompositeBase::NodePredicateCompositeBase() = default;

NodePredicateCompositeBase::~NodePredicateCompositeBase() = default;

void NodePredicateCompositeBase::AddPredicate(const NodePredicateBase* predicate)
{
  if (!predicate)
    vrexThrow() << "Cannot add a null operand to a " << GetNameOfClass() << ".";
  // A composite holding itself would recurse without end in CheckNode.
  if (predicate == this)
    vrexThrow() << "Cannot add a " << GetNameOfClass() << " to itself.";
  m_Predicates.push_back(predicate);
  this->Modified();
}

// Removes the first match, so an operand that was added twice remains in the list once.
bool NodePredicateCompositeBase::RemovePredicate(const NodePredicateBase* predicate)
{
  const auto it = std::find(m_Predicates.begin(), m_Predicates.end(), predicate);
  if (it == m_Predicates.end())
    return false;
  m_Predicates.erase(it);
  this->Modified();
  return true;
}
} // namespace vrex
