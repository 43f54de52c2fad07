#ifndef VREXLABELSETSLICELAYERS_H
#define VREXLABELSETSLICELAYERS_H

#include "vrexLabelSetImage.h"
#include "vrexMultilabelExports.h"

#include <vrexImageSliceVisual.h>

#include <vector>

namespace vrex
{
class BaseRenderer;
class DataNode;

// The drawing layers of a label-set node, shared by its 2D and 3D mappers:
// one per image layer (the active one is the image itself, the others are
// copies kept until the label set changes), each with a lookup table that
// gives every label value of the layer's group its colour and opacity
// (transparent for value 0, for hidden labels and for values without a
// label) and the node's settings otherwise, always with nearest-neighbour
// slicing. GUI thread only.
class VREXMULTILABEL_EXPORT LabelSetSliceLayers
{
public:
  LabelSetSliceLayers();
  ~LabelSetSliceLayers();
  LabelSetSliceLayers(const LabelSetSliceLayers&) = delete;
  LabelSetSliceLayers& operator=(const LabelSetSliceLayers&) = delete;

  std::vector<ImageSliceLayer> Get(const DataNode* node, const BaseRenderer* renderer);

  // The newest time of the label set and its labels.
  static itk::ModifiedTimeType GetMTime(const LabelSetImage* labelSet);

private:
  LabelSetImage::ConstPointer m_Source;
  itk::ModifiedTimeType m_SourceTime = 0;
  std::vector<Image::ConstPointer> m_LayerImages;
};
} // namespace vrex

#endif
