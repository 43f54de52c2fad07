#ifndef VREXLABELSETIMAGEVTKMAPPER3D_H
#define VREXLABELSETIMAGEVTKMAPPER3D_H

#include "vrexLabelSetSliceLayers.h"
#include "vrexMultilabelExports.h"

#include <vrexImageVtkMapper3D.h>

namespace vrex
{
// Draws a label-set image in a 3D view: the outline of the image and, on
// the planes of the 2D views, its layers coloured by their labels (as
// LabelSetImageVtkMapper2D does). GUI thread only.
class VREXMULTILABEL_EXPORT LabelSetImageVtkMapper3D : public ImageVtkMapper3D
{
public:
  vrexClassMacro(LabelSetImageVtkMapper3D, ImageVtkMapper3D);
  vrexNewMacro(Self);

  std::vector<ImageSliceLayer> GetSliceLayers(BaseRenderer* planeRenderer) override;

protected:
  LabelSetImageVtkMapper3D();
  ~LabelSetImageVtkMapper3D() override;

private:
  LabelSetSliceLayers m_Layers;
};
} // namespace vrex

#endif
