#ifndef VREXPOINTSETVTKMAPPER2D_H
#define VREXPOINTSETVTKMAPPER2D_H

#include "vrexLocalStorageHandler.h"
#include "vrexVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkPolyData;

namespace vrex
{
// Draws a point set in a 2D view: a cross of "pointsize" millimetres in the
// plane for every point of the renderer's time step that lies within half a
// slice thickness of the renderer's current plane, in the node's "color"
// and "opacity", lifted in front of the plane by the node's "layer" (a
// little above images of the same layer). GUI thread only.
class VREXCORE_EXPORT PointSetVtkMapper2D : public VtkMapper
{
public:
  vrexClassMacro(PointSetVtkMapper2D, VtkMapper);
  vrexNewMacro(Self);

  vtkProp* GetVtkProp(BaseRenderer* renderer) override;
  void GenerateDataForRenderer(BaseRenderer* renderer) override;
  void ResetMapper(BaseRenderer* renderer) override;

  // The points drawn by the last update for the renderer.
  vtkIdType GetNumberOfDrawnPoints(BaseRenderer* renderer);

protected:
  PointSetVtkMapper2D();
  ~PointSetVtkMapper2D() override;

  struct LocalStorage : public Mapper::BaseLocalStorage
  {
    LocalStorage();
    ~LocalStorage() override;
    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkActor> actor;
    vtkIdType drawnPoints = 0;
  };
  LocalStorageHandler<LocalStorage> m_LSH;

private:
  PointSetVtkMapper2D(const PointSetVtkMapper2D&) = delete;
  PointSetVtkMapper2D& operator=(const PointSetVtkMapper2D&) = delete;
};
} // namespace vrex

#endif
