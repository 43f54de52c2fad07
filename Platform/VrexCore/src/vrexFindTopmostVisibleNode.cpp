#include "vrexDataStorage.h"

#include "vrexBaseGeometry.h"
#include "vrexTimeGeometry.h"

namespace vrex
{
DataNode::Pointer FindTopmostVisibleNode(const DataStorage::SetOfObjects::ConstPointer& nodes,
                                         const Point3D& world,
                                         TimePointType timePoint,
                                         const BaseRenderer* renderer)
{
  DataNode::Pointer topmost;
  int topLayer = 0;
  if (nodes.IsNull())
    return topmost;
  for (const DataNode::Pointer& node : *nodes)
  {
    if (node.IsNull() || !node->IsVisible(renderer))
      continue;
    BaseData* data = node->GetData();
    // Point sets bring their bounds up to date here.
    const TimeGeometry* timeGeometry = data ? data->GetUpdatedTimeGeometry() : nullptr;
    if (!timeGeometry || timeGeometry->CountTimeSteps() == 0)
      continue;
    // Data of one time step (a 3D image) is drawn at every time point, so it
    // counts at every time point; a series only within its time bounds.
    const bool timeless = timeGeometry->CountTimeSteps() == 1;
    if (!timeless && !timeGeometry->IsValidTimePoint(timePoint))
      continue;
    BaseGeometry::Pointer geometry =
      timeless ? timeGeometry->GetGeometryForTimeStep(0) : timeGeometry->GetGeometryForTimePoint(timePoint);
    if (geometry.IsNull() || !geometry->IsInside(world))
      continue;
    int layer = 0;
    node->GetIntProperty("layer", layer, renderer);
    if (topmost.IsNull() || layer >= topLayer)
    {
      topmost = node;
      topLayer = layer;
    }
  }
  return topmost;
}
} // namespace vrex
