/*
 * Decides, at each update for a renderer, whether the mapper's output is generated or reset.
 * Update needs visible data with at least one time step, then lets CalculateTimeStep choose the
 * step and generates only if the geometry accepts it. Separate helpers give a layer's depth offset
 * and copy a node's colour and opacity to an actor.
 */
#include "vrexVtkMapper.h"

#include "vrexBaseData.h"
#include "vrexBaseRenderer.h"
#include "vrexDataNode.h"
#include "vrexTimeGeometry.h"

#include <vtkActor.h>
#include <vtkProperty.h>

namespace vrex
{
VtkMapper::VtkMapper() = default;
VtkMapper::~VtkMapper() = default;

void VtkMapper::Update(BaseRenderer* renderer)
{
  if (!renderer)
    return;
  BaseData::Pointer data = GetData();
  const TimeGeometry* timeGeometry = data ? data->GetTimeGeometry() : nullptr;
  if (!IsVisible(renderer) || !timeGeometry || timeGeometry->CountTimeSteps() == 0)
  {
    ResetMapper(renderer);
    return;
  }
  CalculateTimeStep(renderer);
  // GetTimestep is checked only after CalculateTimeStep has run for this renderer, as the chosen
  // step may lie outside the data.
  if (!timeGeometry->IsValidTimeStep(GetTimestep()))
  {
    ResetMapper(renderer);
    return;
  }
  GenerateDataForRenderer(renderer);
}

void VtkMapper::GenerateDataForRenderer(BaseRenderer*) {}

void VtkMapper::ResetMapper(BaseRenderer*) {}

double VtkMapper::GetLayerDepthOffset(int layer)
{
  // Small against any voxel, large against the depth buffer's resolution
  // over a view's clipping range.
  return 0.01 * layer;
}

void VtkMapper::ApplyColorAndOpacityProperties(BaseRenderer* renderer, vtkActor* actor)
{
  if (!actor)
    return;
  // Without a node the actor becomes opaque white.
  float rgb[3] = { 1.0f, 1.0f, 1.0f };
  float opacity = 1.0f;
  if (DataNode* node = GetDataNode())
  {
    node->GetColor(rgb, renderer);
    node->GetOpacity(opacity, renderer);
  }
  actor->GetProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
  actor->GetProperty()->SetOpacity(opacity);
}
} // namespace vrex
