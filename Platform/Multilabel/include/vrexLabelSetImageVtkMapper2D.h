#ifndef VREXLABELSETIMAGEVTKMAPPER2D_H
#define VREXLABELSETIMAGEVTKMAPPER2D_H

#include "vrexLabelSetSliceLayers.h"
#include "vrexMultilabelExports.h"

#include <vrexImageVtkMapper2D.h>

namespace vrex
{
// Draws a label-set image in a 2D view: every layer cut along the
// renderer's plane (nearest neighbour), each label in its colour with its
// opacity (hidden labels and unlabelled pixels transparent), the layers in
// their order above each other, all with the node's "opacity" and
// "layer". GUI thread only.
class VREXMULTILABEL_EXPORT LabelSetImageVtkMapper2D : public ImageVtkMapper2D
{
public:
  vrexClassMacro(LabelSetImageVtkMapper2D, ImageVtkMapper2D);
  vrexNewMacro(Self);

  std::vector<ImageSliceLayer> GetSliceLayers(BaseRenderer* renderer) override;

protected:
  LabelSetImageVtkMapper2D();
  ~LabelSetImageVtkMapper2D() override;
  itk::ModifiedTimeType GetDrawingMTime() const override;

private:
  LabelSetSliceLayers m_Layers;
};
} // namespace vrex

#endif
