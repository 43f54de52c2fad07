#ifndef VREXNODEPREDICATEDIMENSION_H
#define VREXNODEPREDICATEDIMENSION_H

#include "vrexNodePredicateBase.h"

namespace vrex
{
// True when the node's data is an image (or a subclass) whose
// GetDimension() is the given dimension (a 3D+t image has dimension 4), and,
// when pixelComponents is not negative, whose channel-0 pixels have that
// many components.
class VREXCORE_EXPORT NodePredicateDimension : public NodePredicateBase
{
public:
  vrexClassMacro(NodePredicateDimension, NodePredicateBase);
  static Pointer New(unsigned int dimension, int pixelComponents = -1);

  bool CheckNode(const DataNode* node) const override;

protected:
  NodePredicateDimension(unsigned int dimension, int pixelComponents);
  ~NodePredicateDimension() override;

private:
  unsigned int m_Dimension;
  int m_PixelComponents;
};
} // namespace vrex

#endif
