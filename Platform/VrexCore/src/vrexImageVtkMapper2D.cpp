/*
 * Draws the image of a data node as coloured slices on the current plane of a 2D renderer. Each
 * renderer has its own LocalStorage with an assembly, one visual per slice layer and the stamps of
 * the last drawing. GenerateDataForRenderer compares those stamps with the node, data, plane and
 * time step, and redraws when one of them has moved on. GetColoredSlice then hands out what was
 * drawn, so it gives nothing before a drawing has completed.
 */
#include "vrexImageVtkMapper2D.h"

#include "vrexBaseRenderer.h"
#include "vrexDataNode.h"
#include "vrexImage.h"
#include "vrexLookupTable.h"
#include "vrexLookupTableProperty.h"

#include <vtkActor.h>
#include <vtkPropAssembly.h>

#include <algorithm>

namespace vrex
{
ImageVtkMapper2D::LocalStorage::LocalStorage()
  : assembly(vtkSmartPointer<vtkPropAssembly>::New())
{
}

ImageVtkMapper2D::LocalStorage::~LocalStorage() = default;

ImageVtkMapper2D::ImageVtkMapper2D() = default;
ImageVtkMapper2D::~ImageVtkMapper2D() = default;

vtkProp* ImageVtkMapper2D::GetVtkProp(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  return storage ? storage->assembly.GetPointer() : nullptr;
}

std::vector<ImageSliceLayer> ImageVtkMapper2D::GetSliceLayers(BaseRenderer* renderer)
{
  return ImageSliceLayer::OfNode(GetDataNode(), renderer);
}

// Takes the newest time of the node, its lookup table and its data, so that a change in one of
// them is enough to make the last drawing out of date. Without node and data it is 0.
itk::ModifiedTimeType ImageVtkMapper2D::GetDrawingMTime() const
{
  itk::ModifiedTimeType time = 0;
  if (const DataNode* node = GetDataNode())
  {
    time = node->GetMTime();
    // A table changed in place leaves its property's time alone.
    if (auto* property = dynamic_cast<const LookupTableProperty*>(node->GetProperty("LookupTable")))
      if (const LookupTable* table = property->GetLookupTable())
        time = std::max(time, table->GetMTime());
  }
  if (const BaseData* data = GetData())
    time = std::max(time, data->GetMTime());
  return time;
}

void ImageVtkMapper2D::ResetMapper(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  if (!storage)
    return;
  // Hiding keeps the visuals and their parts in the assembly; clearing drawn forces the next
  // GenerateDataForRenderer to draw again even when no time has changed.
  for (auto& visual : storage->visuals)
    visual->Hide();
  storage->drawn = false;
}

void ImageVtkMapper2D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  DataNode* node = GetDataNode();
  const PlaneGeometry* plane = renderer ? renderer->GetCurrentWorldPlaneGeometry() : nullptr;
  if (!storage || !node || !plane)
  {
    ResetMapper(renderer);
    return;
  }
  // The renderer's own list is created on first use: create it before
  // times are compared, so that its creation never counts as a change.
  node->GetPropertyList(renderer);
  // Plane and time step are compared for equality, not by age: going back to an earlier time step
  // must redraw too, although no object was modified.
  const bool upToDate = storage->drawn && storage->lastUpdate.GetMTime() > GetDrawingMTime() &&
                        storage->planeTime == renderer->GetCurrentWorldPlaneGeometryUpdateTime() &&
                        storage->timeStep == GetTimestep();
  if (upToDate)
    return;

  std::vector<ImageSliceLayer> layers = GetSliceLayers(renderer);
  int layer = 0;
  node->GetIntProperty("layer", layer, renderer);
  const double depth = GetLayerDepthOffset(layer);

  // One visual per layer; the assembly's parts change only with their count.
  if (storage->visuals.size() != layers.size())
  {
    // The parts go out of the assembly before the visuals are cleared, because the actors are
    // reached through the visuals.
    for (auto& visual : storage->visuals)
      storage->assembly->RemovePart(visual->GetActor());
    storage->visuals.clear();
    for (std::size_t i = 0; i < layers.size(); ++i)
    {
      storage->visuals.push_back(std::make_unique<ImageSliceVisual>());
      storage->assembly->AddPart(storage->visuals.back()->GetActor());
    }
  }
  // Stays false until the loop has finished, so an exception in an update leaves the storage
  // marked as not drawn and the next call tries again.
  storage->drawn = false;
  for (std::size_t i = 0; i < layers.size(); ++i)
  {
    // With two layers, the first lies at depth and the second half of GetLayerDepthOffset(1)
    // beyond it; the share i / size stays below one, so it does not reach a whole layer step.
    ImageSliceLayer& slice = layers[i];
    // Sub-layers of one node keep their order within the node's layer.
    slice.settings.depthOffset = depth + GetLayerDepthOffset(1) * static_cast<double>(i) / layers.size();
    storage->visuals[i]->Update(slice.image, GetTimestep(), plane, slice.settings);
  }
  storage->assembly->Modified();
  storage->planeTime = renderer->GetCurrentWorldPlaneGeometryUpdateTime();
  storage->timeStep = GetTimestep();
  storage->lastUpdate.Modified();
  storage->drawn = true;
}

// Gives null for a layer index past the end, for a hidden visual and for a renderer without a
// completed drawing.
vtkImageData* ImageVtkMapper2D::GetColoredSlice(BaseRenderer* renderer, std::size_t layer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  if (!storage || !storage->drawn || layer >= storage->visuals.size() ||
      !storage->visuals[layer]->GetActor()->GetVisibility())
    return nullptr;
  return storage->visuals[layer]->GetColoredSlice();
}
} // namespace vrex
