/*
 * Supplies each plane drawn in 3D with the label set's slice layers, made by m_Layers for the
 * plane's renderer.
 */
#include "vrexLabelSetImageVtkMapper3D.h"

namespace vrex
{
LabelSetImageVtkMapper3D::LabelSetImageVtkMapper3D() = default;
LabelSetImageVtkMapper3D::~LabelSetImageVtkMapper3D() = default;

std::vector<ImageSliceLayer> LabelSetImageVtkMapper3D::GetSliceLayers(BaseRenderer* planeRenderer)
{
  return m_Layers.Get(GetDataNode(), planeRenderer);
}
} // namespace vrex
