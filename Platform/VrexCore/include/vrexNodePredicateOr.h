#ifndef VREXNODEPREDICATEOR_H
#define VREXNODEPREDICATEOR_H

#include "vrexNodePredicateCompositeBase.h"

namespace vrex
{
// True when one operand holds (evaluated in order, stopping at the first
// that holds); false without operands.
class VREXCORE_EXPORT NodePredicateOr : public NodePredicateCompositeBase
{
public:
  vrexClassMacro(NodePredicateOr, NodePredicateCompositeBase);
  vrexNewMacro(Self);
  static Pointer New(const NodePredicateBase* first, const NodePredicateBase* second)
  {
    return NewWithOperands<Self>({ first, second });
  }
  static Pointer New(const NodePredicateBase* first, const NodePredicateBase* second, const NodePredicateBase* third)
  {
    return NewWithOperands<Self>({ first, second, third });
  }

  bool CheckNode(const DataNode* node) const override;

protected:
  NodePredicateOr();
  ~NodePredicateOr() override;
};
} // namespace vrex

#endif
