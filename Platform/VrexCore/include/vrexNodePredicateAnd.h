#ifndef VREXNODEPREDICATEAND_H
#define VREXNODEPREDICATEAND_H

#include "vrexNodePredicateCompositeBase.h"

namespace vrex
{
// True when every operand holds (evaluated in order, stopping at the first
// that fails); false without operands.
class VREXCORE_EXPORT NodePredicateAnd : public NodePredicateCompositeBase
{
public:
  vrexClassMacro(NodePredicateAnd, NodePredicateCompositeBase);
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
  NodePredicateAnd();
  ~NodePredicateAnd() override;
};
} // namespace vrex

#endif
