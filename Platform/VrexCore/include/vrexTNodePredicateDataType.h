#ifndef VREXTNODEPREDICATEDATATYPE_H
#define VREXTNODEPREDICATEDATATYPE_H

#include "vrexBaseData.h"
#include "vrexDataNode.h"
#include "vrexNodePredicateBase.h"

namespace vrex
{
// True when the node has data of class T or of a subclass of T.
template <class T>
class TNodePredicateDataType : public NodePredicateBase
{
public:
  vrexClassMacro(TNodePredicateDataType, NodePredicateBase);
  vrexNewMacro(Self);

  bool CheckNode(const DataNode* node) const override
  {
    return node && dynamic_cast<const T*>(node->GetData()) != nullptr;
  }

protected:
  TNodePredicateDataType() = default;
  ~TNodePredicateDataType() override = default;
};
} // namespace vrex

#endif
