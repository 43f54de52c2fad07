#ifndef VREXNODEPREDICATECOMPOSITEBASE_H
#define VREXNODEPREDICATECOMPOSITEBASE_H

#include "vrexNodePredicateBase.h"

#include <vector>

namespace vrex
{
// A predicate over an ordered list of operand predicates, which it keeps
// alive. Operands are evaluated in the order they were added.
class VREXCORE_EXPORT NodePredicateCompositeBase : public NodePredicateBase
{
public:
  vrexClassMacro(NodePredicateCompositeBase, NodePredicateBase);

  using ChildPredicates = std::vector<NodePredicateBase::ConstPointer>;

  // Throws vrex::Exception for a null predicate or the predicate itself.
  void AddPredicate(const NodePredicateBase* predicate);
  // Removes the first occurrence; false when absent.
  bool RemovePredicate(const NodePredicateBase* predicate);
  const ChildPredicates& GetPredicates() const { return m_Predicates; }

protected:
  NodePredicateCompositeBase();
  ~NodePredicateCompositeBase() override;

  ChildPredicates m_Predicates;
};
} // namespace vrex

#endif
