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
  if (!renderer || !IsVisible(renderer))
    return;
  BaseData::Pointer data = GetData();
  if (data.IsNull())
    return;
  const TimeGeometry* timeGeometry = data->GetTimeGeometry();
  if (!timeGeometry || timeGeometry->CountTimeSteps() == 0)
    return;
  CalculateTimeStep(renderer);
  if (!timeGeometry->IsValidTimeStep(GetTimestep()))
    return;
  GenerateDataForRenderer(renderer);
}

void VtkMapper::GenerateDataForRenderer(BaseRenderer*) {}

void VtkMapper::ApplyColorAndOpacityProperties(BaseRenderer* renderer, vtkActor* actor)
{
  if (!actor)
    return;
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
