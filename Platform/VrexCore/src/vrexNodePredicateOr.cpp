/*
 * Accepts a node as soon as one operand does, in insertion order; without operands it rejects.
 */
#include "vrexNodePredicateOr.h"

namespace vrex
{
NodePredicateOr::NodePredicateOr() = default;

NodePredicateOr::~NodePredicateOr() = default;

bool NodePredicateOr::CheckNode(const DataNode* node) const
{
  if (!node || m_Predicates.empty())
    return false;
  for (const auto& predicate : m_Predicates)
    if (predicate->CheckNode(node))
      return true;
  return false;
}
} // namespace vrex
