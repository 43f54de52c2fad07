#ifndef VREXNODEPREDICATEFUNCTION_H
#define VREXNODEPREDICATEFUNCTION_H

#include "vrexNodePredicateBase.h"

#include <functional>

namespace vrex
{
// True when the function returns true. The function is never called for a
// null node (the predicate is then false) and must be safe to call from the
// threads that check the predicate.
class VREXCORE_EXPORT NodePredicateFunction : public NodePredicateBase
{
public:
  vrexClassMacro(NodePredicateFunction, NodePredicateBase);
  using FunctionType = std::function<bool(const DataNode*)>;
  // Throws vrex::Exception for an empty function.
  static Pointer New(const FunctionType& function);

  bool CheckNode(const DataNode* node) const override;

protected:
  explicit NodePredicateFunction(const FunctionType& function);
  ~NodePredicateFunction() override;

private:
  FunctionType m_Function;
};
} // namespace vrex

#endif
