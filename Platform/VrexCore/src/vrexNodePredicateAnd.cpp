#include "vrexNodePredicateAnd.h"

namespace vrex
{
NodePredicateAnd::NodePredicateAnd() = default;

NodePredicateAnd::~NodePredicateAnd() = default;

NodePredicateAnd::Pointer NodePredicateAnd::New(const NodePredicateBase* first, const NodePredicateBase* second)
{
  Pointer predicate = New();
  predicate->AddPredicate(first);
  predicate->AddPredicate(second);
  return predicate;
}

NodePredicateAnd::Pointer NodePredicateAnd::New(const NodePredicateBase* first,
                                     const NodePredicateBase* second,
                                     const NodePredicateBase* third)
{
  Pointer predicate = New(first, second);
  predicate->AddPredicate(third);
  return predicate;
}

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
