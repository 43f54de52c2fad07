#ifndef VREXIMAGEVTKMAPPER2D_H
#define VREXIMAGEVTKMAPPER2D_H

#include "vrexImageSliceVisual.h"
#include "vrexLocalStorageHandler.h"
#include "vrexVtkMapper.h"

#include <itkTimeStamp.h>

#include <memory>
#include <vector>

class vtkPropAssembly;

namespace vrex
{
// Draws an image node in a 2D view: the image cut along the renderer's
// current world plane (ImageSliceVisual), coloured as the node's
// properties say (ImageSliceVisual::SettingsOfNode) and lifted in front of
// the plane by the node's "layer". Nothing is drawn while the renderer has
// no plane or the plane misses the image. Subclasses may draw several
// images (GetSliceLayers). GUI thread only.
class VREXCORE_EXPORT ImageVtkMapper2D : public VtkMapper
{
public:
  vrexClassMacro(ImageVtkMapper2D, VtkMapper);
  vrexNewMacro(Self);

  vtkProp* GetVtkProp(BaseRenderer* renderer) override;
  void GenerateDataForRenderer(BaseRenderer* renderer) override;
  void ResetMapper(BaseRenderer* renderer) override;

  // The images to draw for the renderer, bottom first; the default is the
  // node's image with SettingsOfNode. Depth offsets are added by the
  // mapper.
  virtual std::vector<ImageSliceLayer> GetSliceLayers(BaseRenderer* renderer);

  // The coloured slice of the renderer's drawing (layer i), for tests and
  // tools that read the displayed values; null when nothing is drawn.
  vtkImageData* GetColoredSlice(BaseRenderer* renderer, std::size_t layer = 0);

protected:
  ImageVtkMapper2D();
  ~ImageVtkMapper2D() override;

  // The newest time of anything the drawing depends on besides the plane
  // and the time step (the node and its data by default).
  virtual itk::ModifiedTimeType GetDrawingMTime() const;

  struct LocalStorage : public Mapper::BaseLocalStorage
  {
    LocalStorage();
    ~LocalStorage() override;
    vtkSmartPointer<vtkPropAssembly> assembly;
    std::vector<std::unique_ptr<ImageSliceVisual>> visuals;
    itk::TimeStamp lastUpdate;
    unsigned long planeTime = 0;
    TimeStepType timeStep = 0;
    bool drawn = false;
  };
  LocalStorageHandler<LocalStorage> m_LSH;

private:
  ImageVtkMapper2D(const ImageVtkMapper2D&) = delete;
  ImageVtkMapper2D& operator=(const ImageVtkMapper2D&) = delete;
};
} // namespace vrex

#endif
