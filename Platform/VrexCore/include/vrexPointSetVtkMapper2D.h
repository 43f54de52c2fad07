#ifndef VREXPOINTSETVTKMAPPER2D_H
#define VREXPOINTSETVTKMAPPER2D_H

#include "vrexPointSetVtkMapperBase.h"

namespace vrex
{
// Draws a point set in a 2D view: a cross of "pointsize" millimetres in the
// plane for every point of the renderer's time step that lies within half a
// slice thickness of the renderer's current plane, in the node's "color"
// and "opacity", lifted in front of the plane by the node's "layer" (a
// little above images of the same layer). GUI thread only.
class VREXCORE_EXPORT PointSetVtkMapper2D : public PointSetVtkMapperBase
{
public:
  vrexClassMacro(PointSetVtkMapper2D, PointSetVtkMapperBase);
  vrexNewMacro(Self);

protected:
  PointSetVtkMapper2D();
  ~PointSetVtkMapper2D() override;

  bool BuildGlyphs(BaseRenderer* renderer, const PointSet& pointSet, int timeStep, float pointSize,
                   vtkPolyData* polyData, vtkIdType& drawn) override;
  void SetUpActor(vtkActor* actor) override;
};
} // namespace vrex

#endif
