#include "vrexNodePredicateOr.h"

namespace vrex
{
NodePredicateOr::NodePredicateOr() = default;

NodePredicateOr::~NodePredicateOr() = default;

NodePredicateOr::Pointer NodePredicateOr::New(const NodePredicateBase* first, const NodePredicateBase* second)
{
  Pointer predicate = New();
  predicate->AddPredicate(first);
  predicate->AddPredicate(second);
  return predicate;
}

NodePredicateOr::Pointer NodePredicateOr::New(const NodePredicateBase* first,
                                     const NodePredicateBase* second,
                                     const NodePredicateBase* third)
{
  Pointer predicate = New(first, second);
  predicate->AddPredicate(third);
  return predicate;
}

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
