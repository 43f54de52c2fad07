#ifndef VREXNODEPREDICATECOMPOSITEBASE_H
#define VREXNODEPREDICATECOMPOSITEBASE_H

#include "vrexNodePredicateBase.h"

#include <initializer_list>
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

  // A new TComposite with the operands, in order.
  template <class TComposite>
  static typename TComposite::Pointer NewWithOperands(std::initializer_list<const NodePredicateBase*> operands)
  {
    typename TComposite::Pointer composite = TComposite::New();
    for (const NodePredicateBase* operand : operands)
      composite->AddPredicate(operand);
    return composite;
  }

  ChildPredicates m_Predicates;
};
} // namespace vrex

#endif
