/*
 * Shows an image in a 3D renderer as the outline of its bounding box together with the slices that
 * the 2D views of the same data storage display. LocalStorage holds the box and, per 2D renderer,
 * the visuals of its slices, all as parts of one assembly. GenerateDataForRenderer moves the box
 * corners, walks through the registered renderers to update or create slices, and finally drops
 * the slices of renderers it did not use this time. There is no comparison with an earlier
 * drawing, so each call does this work again.
 */
#include "vrexImageVtkMapper3D.h"

#include "vrexBaseRenderer.h"
#include "vrexDataNode.h"
#include "vrexImage.h"
#include "vrexRenderingManager.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropAssembly.h>
#include <vtkProperty.h>

#include <algorithm>
#include <set>
#include <utility>

namespace vrex
{
ImageVtkMapper3D::LocalStorage::LocalStorage()
  : assembly(vtkSmartPointer<vtkPropAssembly>::New())
  , outlinePoints(vtkSmartPointer<vtkPoints>::New())
  , outline(vtkSmartPointer<vtkActor>::New())
{
  // The twelve edges of the box between the corners (bit 2: x, bit 1: y,
  // bit 0: z), i.e. corner pairs that differ in one bit.
  outlinePoints->SetNumberOfPoints(8);
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  // An edge is added from the end whose bit is clear, so it appears once: corner 0 gives 0-1, 0-2
  // and 0-4, corner 5 gives 5-7, and corner 7 gives none.
  for (vtkIdType a = 0; a < 8; ++a)
    for (vtkIdType bit = 1; bit < 8; bit <<= 1)
      if (!(a & bit))
      {
        const vtkIdType edge[2] = { a, a | bit };
        lines->InsertNextCell(2, edge);
      }
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(outlinePoints);
  polyData->SetLines(lines);
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(polyData);
  mapper->ScalarVisibilityOff();
  outline->SetMapper(mapper);
  // Without lighting and with ambient light alone, the lines show their plain colour from every
  // viewing direction.
  outline->GetProperty()->LightingOff();
  outline->GetProperty()->SetAmbient(1.0);
  outline->GetProperty()->SetDiffuse(0.0);
  outline->GetProperty()->SetLineWidth(1.0f);
  assembly->AddPart(outline);
}

ImageVtkMapper3D::LocalStorage::~LocalStorage() = default;

ImageVtkMapper3D::ImageVtkMapper3D() = default;
ImageVtkMapper3D::~ImageVtkMapper3D() = default;

vtkProp* ImageVtkMapper3D::GetVtkProp(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  return storage ? storage->assembly.GetPointer() : nullptr;
}

std::vector<ImageSliceLayer> ImageVtkMapper3D::GetSliceLayers(BaseRenderer* planeRenderer)
{
  return ImageSliceLayer::OfNode(GetDataNode(), planeRenderer);
}

void ImageVtkMapper3D::ResetMapper(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  if (!storage)
    return;
  storage->outline->VisibilityOff();
  for (auto& entry : storage->slices)
    for (auto& visual : entry.second)
      visual->Hide();
}

void ImageVtkMapper3D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  DataNode* node = GetDataNode();
  const auto* image = dynamic_cast<const Image*>(GetData());
  const BaseGeometry* geometry = image ? image->GetGeometry(GetTimestep()) : nullptr;
  if (!storage || !node || !geometry)
  {
    ResetMapper(renderer);
    return;
  }

  // The corner ids must follow the bit order used for the edges in the LocalStorage constructor,
  // since just the points are replaced here and the lines between them stay.
  for (int id = 0; id < 8; ++id)
  {
    const Point3D corner = geometry->GetCornerPoint(id);
    storage->outlinePoints->SetPoint(id, corner[0], corner[1], corner[2]);
  }
  storage->outlinePoints->Modified();
  ApplyColorAndOpacityProperties(renderer, storage->outline);
  storage->outline->VisibilityOn();

  // The 2D views of the same storage, each with the slices of its plane.
  // Views that show the same plane with the same settings (the many
  // windows of a large layout on one position) share one set of slices:
  // the same picture drawn again would only cost memory and time.
  struct Drawn
  {
    // Borrowed from the renderer for the length of this call; it is not kept in the storage.
    const PlaneGeometry* plane;
    std::vector<ImageSliceLayer> layers;
  };
  std::vector<Drawn> drawn;
  std::set<const BaseRenderer*> seen;
  for (BaseRenderer* planeRenderer : RenderingManager::GetInstance()->GetAllRegisteredRenderers())
  {
    // Skips this renderer itself, views that are not 2D, views without a plane and views on
    // another data storage.
    if (planeRenderer == renderer || planeRenderer->GetMapperID() != BaseRenderer::Standard2D ||
        !planeRenderer->GetCurrentWorldPlaneGeometry() || planeRenderer->GetDataStorage() != renderer->GetDataStorage())
      continue;
    const PlaneGeometry* plane = planeRenderer->GetCurrentWorldPlaneGeometry();
    std::vector<ImageSliceLayer> layers = GetSliceLayers(planeRenderer);
    // The first registered view of a group that draws the same keeps its slices, and later ones
    // find it in this list.
    const bool shown = std::any_of(drawn.begin(), drawn.end(), [&](const Drawn& other) {
      return PlaneGeometry::AreEqual(other.plane, plane) && ImageSliceLayer::DrawSame(other.layers, layers);
    });
    if (shown)
      continue;
    // Marked after the test for duplicates, so a view that now shows the same as another is
    // missing from seen and its older slices are removed below.
    seen.insert(planeRenderer);
    auto& visuals = storage->slices[planeRenderer];
    // Shrinking and growing at the back keeps the other visuals and their parts in place; the
    // actor leaves the assembly before its visual is destroyed.
    while (visuals.size() > layers.size())
    {
      storage->assembly->RemovePart(visuals.back()->GetActor());
      visuals.pop_back();
    }
    while (visuals.size() < layers.size())
    {
      visuals.push_back(std::make_unique<ImageSliceVisual>());
      storage->assembly->AddPart(visuals.back()->GetActor());
    }
    for (std::size_t i = 0; i < layers.size(); ++i)
      visuals[i]->Update(layers[i].image, GetTimestep(), plane, layers[i].settings);
    // The layers are moved away here, so this has to follow the loop that updates from them.
    drawn.push_back(Drawn{ plane, std::move(layers) });
  }
  // The renderer pointers serve as keys here and are not dereferenced, so an entry whose renderer
  // is no longer registered can still be cleared away.
  for (auto it = storage->slices.begin(); it != storage->slices.end();)
  {
    if (seen.count(it->first))
    {
      ++it;
      continue;
    }
    for (auto& visual : it->second)
      storage->assembly->RemovePart(visual->GetActor());
    // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
    it = storage->slices.erase(it);
  }
  storage->assembly->Modified();
}
} // namespace vrex
