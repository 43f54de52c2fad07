#ifndef VREXPOINTSETVTKMAPPERBASE_H
#define VREXPOINTSETVTKMAPPERBASE_H

#include "vrexLocalStorageHandler.h"
#include "vrexVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkPolyData;

namespace vrex
{
class PointSet;

// What the 2D and 3D point-set mappers share: one poly-data actor per
// renderer, filled with a glyph per drawn point of the renderer's time step
// and coloured by the node's "color" and "opacity"; hidden when nothing is
// drawn. The subclass builds the glyphs. GUI thread only.
class VREXCORE_EXPORT PointSetVtkMapperBase : public VtkMapper
{
public:
  vrexClassMacro(PointSetVtkMapperBase, VtkMapper);

  vtkProp* GetVtkProp(BaseRenderer* renderer) override;
  void GenerateDataForRenderer(BaseRenderer* renderer) override;
  void ResetMapper(BaseRenderer* renderer) override;

  // The points drawn by the last update for the renderer.
  vtkIdType GetNumberOfDrawnPoints(BaseRenderer* renderer);

protected:
  PointSetVtkMapperBase();
  ~PointSetVtkMapperBase() override;

  // Fills polyData with the glyphs of the points at the time step for the
  // renderer ("pointsize" is the glyph size in millimetres) and returns how
  // many points it drew. False when the renderer cannot show the set.
  virtual bool BuildGlyphs(BaseRenderer* renderer, const PointSet& pointSet, int timeStep, float pointSize,
                           vtkPolyData* polyData, vtkIdType& drawn) = 0;
  // Sets up a renderer's new actor (lighting, line width); called once.
  virtual void SetUpActor(vtkActor* actor);

  struct LocalStorage : public Mapper::BaseLocalStorage
  {
    LocalStorage();
    ~LocalStorage() override;
    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkActor> actor;
    vtkIdType drawnPoints = 0;
    bool actorSetUp = false;
  };
  LocalStorageHandler<LocalStorage> m_LSH;

private:
  PointSetVtkMapperBase(const PointSetVtkMapperBase&) = delete;
  PointSetVtkMapperBase& operator=(const PointSetVtkMapperBase&) = delete;
};
} // namespace vrex

#endif
