#ifndef VREXVTKMAPPER_H
#define VREXVTKMAPPER_H

#include "vrexMapper.h"

class vtkActor;
class vtkProp;

namespace vrex
{
// A mapper whose drawing is one VTK prop per renderer.
class VREXCORE_EXPORT VtkMapper : public Mapper
{
public:
  vrexClassMacro(VtkMapper, Mapper);

  // The prop that the renderer draws for this mapper's node.
  virtual vtkProp* GetVtkProp(BaseRenderer* renderer) = 0;

  // Calls ResetMapper unless the node is visible for the renderer, has data
  // and the renderer's time point gives a valid time step of the data;
  // otherwise computes the time step and calls GenerateDataForRenderer.
  void Update(BaseRenderer* renderer) override;

  // Builds or refreshes the renderer's drawing; the base does nothing.
  virtual void GenerateDataForRenderer(BaseRenderer* renderer);

  // Hides the renderer's drawing while there is nothing valid to draw; the
  // base does nothing.
  virtual void ResetMapper(BaseRenderer* renderer);

  // How far a node of the given "layer" is drawn in front of a 2D view's
  // plane (millimetres towards the camera), so that higher layers cover
  // lower ones and drawings of one layer keep their order.
  static double GetLayerDepthOffset(int layer);

  // The node's "color" (white without one) and "opacity" (1 without one)
  // for the renderer become the actor's colour and opacity.
  void ApplyColorAndOpacityProperties(BaseRenderer* renderer, vtkActor* actor);

protected:
  VtkMapper();
  ~VtkMapper() override;
};
} // namespace vrex

#endif
