/*
 * Accepts a node if every operand does, stopping at the first refusal; without operands it
 * rejects.
 */
#include "vrexNodePredicateAnd.h"

namespace vrex
{
NodePredicateAnd::NodePredicateAnd() = default;

NodePredicateAnd::~NodePredicateAnd() = default;

bool NodePredicateAnd::CheckNode(const DataNode* node) const
{
  if (!node || m_Predicates.empty())
    return false;
  for (const auto& predicate : m_Predicates)
    if (!predicate->CheckNode(node))
      return false;
  return true;
}
} // namespace vrex
