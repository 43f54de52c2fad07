#ifndef VREXNODEPREDICATENOT_H
#define VREXNODEPREDICATENOT_H

#include "vrexNodePredicateBase.h"

namespace vrex
{
// True when the operand (kept alive) does not hold; false for a null node.
class VREXCORE_EXPORT NodePredicateNot : public NodePredicateBase
{
public:
  vrexClassMacro(NodePredicateNot, NodePredicateBase);
  // Throws vrex::Exception for a null operand.
  static Pointer New(const NodePredicateBase* predicate);

  bool CheckNode(const DataNode* node) const override;
  const NodePredicateBase* GetPredicate() const { return m_Predicate; }

protected:
  explicit NodePredicateNot(const NodePredicateBase* predicate);
  ~NodePredicateNot() override;

private:
  NodePredicateBase::ConstPointer m_Predicate;
};
} // namespace vrex

#endif
