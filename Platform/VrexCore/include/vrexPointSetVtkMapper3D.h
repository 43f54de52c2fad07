#ifndef VREXPOINTSETVTKMAPPER3D_H
#define VREXPOINTSETVTKMAPPER3D_H

#include "vrexLocalStorageHandler.h"
#include "vrexVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkPolyData;

namespace vrex
{
// Draws a point set in a 3D view: a sphere of "pointsize" millimetres
// diameter at every point of the renderer's time step, in the node's
// "color" and "opacity". GUI thread only.
class VREXCORE_EXPORT PointSetVtkMapper3D : public VtkMapper
{
public:
  vrexClassMacro(PointSetVtkMapper3D, VtkMapper);
  vrexNewMacro(Self);

  vtkProp* GetVtkProp(BaseRenderer* renderer) override;
  void GenerateDataForRenderer(BaseRenderer* renderer) override;
  void ResetMapper(BaseRenderer* renderer) override;

  // The points drawn by the last update for the renderer.
  vtkIdType GetNumberOfDrawnPoints(BaseRenderer* renderer);

protected:
  PointSetVtkMapper3D();
  ~PointSetVtkMapper3D() override;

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
  PointSetVtkMapper3D(const PointSetVtkMapper3D&) = delete;
  PointSetVtkMapper3D& operator=(const PointSetVtkMapper3D&) = delete;
};
} // namespace vrex

#endif
