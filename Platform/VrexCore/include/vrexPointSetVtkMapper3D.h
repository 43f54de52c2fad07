#ifndef VREXPOINTSETVTKMAPPER3D_H
#define VREXPOINTSETVTKMAPPER3D_H

#include "vrexPointSetVtkMapperBase.h"

namespace vrex
{
// Draws a point set in a 3D view: a sphere of "pointsize" millimetres
// diameter at every point of the renderer's time step, in the node's
// "color" and "opacity". GUI thread only.
class VREXCORE_EXPORT PointSetVtkMapper3D : public PointSetVtkMapperBase
{
public:
  vrexClassMacro(PointSetVtkMapper3D, PointSetVtkMapperBase);
  vrexNewMacro(Self);

protected:
  PointSetVtkMapper3D();
  ~PointSetVtkMapper3D() override;

  bool BuildGlyphs(BaseRenderer* renderer, const PointSet& pointSet, int timeStep, float pointSize,
                   vtkPolyData* polyData, vtkIdType& drawn) override;
};
} // namespace vrex

#endif
