#ifndef VREXNODEPREDICATEDATATYPE_H
#define VREXNODEPREDICATEDATATYPE_H

#include "vrexNodePredicateBase.h"

#include <string>

namespace vrex
{
// True when the node has data whose GetNameOfClass() is exactly the given
// class name (subclasses have names of their own).
class VREXCORE_EXPORT NodePredicateDataType : public NodePredicateBase
{
public:
  vrexClassMacro(NodePredicateDataType, NodePredicateBase);
  // Throws vrex::Exception for a null name.
  static Pointer New(const char* className);
  static Pointer New(const std::string& className);

  bool CheckNode(const DataNode* node) const override;
  const std::string& GetValidDataType() const { return m_ValidDataType; }

protected:
  explicit NodePredicateDataType(const std::string& className);
  ~NodePredicateDataType() override;

private:
  std::string m_ValidDataType;
};
} // namespace vrex

#endif
