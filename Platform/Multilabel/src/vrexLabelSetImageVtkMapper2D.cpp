/*
 * Supplies the 2D slice drawing with the label set's layers from m_Layers and adds the labels' own
 * modification times to the drawing time.
 */
#include "vrexLabelSetImageVtkMapper2D.h"

#include <vrexDataNode.h>

#include <algorithm>

namespace vrex
{
LabelSetImageVtkMapper2D::LabelSetImageVtkMapper2D() = default;
LabelSetImageVtkMapper2D::~LabelSetImageVtkMapper2D() = default;

std::vector<ImageSliceLayer> LabelSetImageVtkMapper2D::GetSliceLayers(BaseRenderer* renderer)
{
  return m_Layers.Get(GetDataNode(), renderer);
}

itk::ModifiedTimeType LabelSetImageVtkMapper2D::GetDrawingMTime() const
{
  // Other data casts to null, which counts as time 0.
  return std::max(ImageVtkMapper2D::GetDrawingMTime(),
                  LabelSetSliceLayers::GetMTime(dynamic_cast<const LabelSetImage*>(GetData())));
}
} // namespace vrex
