#ifndef VREXNODEPREDICATEBASE_H
#define VREXNODEPREDICATEBASE_H

#include "vrexCommon.h"
#include "vrexCoreExports.h"

#include <itkObject.h>

namespace vrex
{
class DataNode;

// A test on data nodes, used to select nodes of a data storage. Every
// predicate is false for a null node. Predicates are built in one thread and
// may then be checked from several threads at once.
class VREXCORE_EXPORT NodePredicateBase : public itk::Object
{
public:
  vrexClassMacro(NodePredicateBase, itk::Object);

  virtual bool CheckNode(const DataNode* node) const = 0;

protected:
  NodePredicateBase();
  ~NodePredicateBase() override;

private:
  NodePredicateBase(const NodePredicateBase&) = delete;
  NodePredicateBase& operator=(const NodePredicateBase&) = delete;
};
} // namespace vrex

#endif
