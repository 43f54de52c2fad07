#ifndef VREXIMAGEVTKMAPPER3D_H
#define VREXIMAGEVTKMAPPER3D_H

#include "vrexImageSliceVisual.h"
#include "vrexLocalStorageHandler.h"
#include "vrexVtkMapper.h"

#include <map>
#include <memory>
#include <vector>

class vtkActor;
class vtkPoints;
class vtkPropAssembly;

namespace vrex
{
// Draws an image node in a 3D view: the outline of the image's physical box
// at the renderer's time step in the node's "color", and, for every 2D
// renderer of the rendering manager that shows the same data storage, the
// image cut along that renderer's current plane as a textured plane,
// coloured with the node's properties for that 2D renderer (once for all 2D
// renderers that show the same plane with the same settings). GUI thread
// only.
class VREXCORE_EXPORT ImageVtkMapper3D : public VtkMapper
{
public:
  vrexClassMacro(ImageVtkMapper3D, VtkMapper);
  vrexNewMacro(Self);

  vtkProp* GetVtkProp(BaseRenderer* renderer) override;
  void GenerateDataForRenderer(BaseRenderer* renderer) override;
  void ResetMapper(BaseRenderer* renderer) override;

  // The images to cut along planeRenderer's plane, bottom first; the
  // default is ImageSliceLayer::OfNode for planeRenderer.
  virtual std::vector<ImageSliceLayer> GetSliceLayers(BaseRenderer* planeRenderer);

protected:
  ImageVtkMapper3D();
  ~ImageVtkMapper3D() override;

  struct LocalStorage : public Mapper::BaseLocalStorage
  {
    LocalStorage();
    ~LocalStorage() override;
    vtkSmartPointer<vtkPropAssembly> assembly;
    vtkSmartPointer<vtkPoints> outlinePoints;
    vtkSmartPointer<vtkActor> outline;
    // The slices per 2D renderer (the key is only compared, never used).
    std::map<const BaseRenderer*, std::vector<std::unique_ptr<ImageSliceVisual>>> slices;
  };
  LocalStorageHandler<LocalStorage> m_LSH;

private:
  ImageVtkMapper3D(const ImageVtkMapper3D&) = delete;
  ImageVtkMapper3D& operator=(const ImageVtkMapper3D&) = delete;
};
} // namespace vrex

#endif
