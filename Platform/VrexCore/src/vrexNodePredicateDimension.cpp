/*
 * Accepts nodes holding an initialized image of a given dimension and, optionally, a given number
 * of pixel components.
 */
#include "vrexNodePredicateDimension.h"

#include "vrexDataNode.h"
#include "vrexImage.h"

namespace vrex
{
NodePredicateDimension::NodePredicateDimension(unsigned int dimension, int pixelComponents)
  : m_Dimension(dimension)
  , m_PixelComponents(pixelComponents)
{
}

NodePredicateDimension::~NodePredicateDimension() = default;

NodePredicateDimension::Pointer NodePredicateDimension::New(unsigned int dimension, int pixelComponents)
{
  Pointer predicate = new NodePredicateDimension(dimension, pixelComponents);
  predicate->UnRegister();
  return predicate;
}

bool NodePredicateDimension::CheckNode(const DataNode* node) const
{
  if (!node)
    return false;
  const auto* image = dynamic_cast<const Image*>(node->GetData());
  if (!image || !image->IsInitialized() || image->GetDimension() != m_Dimension)
    return false;
  // A negative m_PixelComponents accepts any number. Testing that first keeps a negative value out
  // of the unsigned cast. Just pixel type 0 is inspected.
  return m_PixelComponents < 0 ||
         image->GetPixelType(0).GetNumberOfComponents() == static_cast<std::size_t>(m_PixelComponents);
}
} // namespace vrex
