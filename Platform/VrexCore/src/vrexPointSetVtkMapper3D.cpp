/*
 * Builds one sphere per point of the time step, with the point size as its diameter, and merges
 * them into a single poly data. The renderer is not used, so the result is the same for every
 * view.
 */
#include "vrexPointSetVtkMapper3D.h"

#include "vrexPointSet.h"

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

namespace vrex
{
PointSetVtkMapper3D::PointSetVtkMapper3D() = default;
PointSetVtkMapper3D::~PointSetVtkMapper3D() = default;

bool PointSetVtkMapper3D::BuildGlyphs(BaseRenderer*, const PointSet& pointSet, int timeStep, float pointSize,
                                      vtkPolyData* polyData, vtkIdType& drawn)
{
  auto append = vtkSmartPointer<vtkAppendPolyData>::New();
  drawn = 0;
  const auto end = pointSet.End(timeStep);
  for (auto it = pointSet.Begin(timeStep); it != end; ++it)
  {
    const Point3D world = it->Value();
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(world[0], world[1], world[2]);
    sphere->SetRadius(0.5 * pointSize);
    sphere->SetThetaResolution(16);
    sphere->SetPhiResolution(16);
    append->AddInputConnection(sphere->GetOutputPort());
    ++drawn;
  }
  // The deep copy makes the output independent of the local filters. With no points, Initialize
  // clears the glyphs of an earlier build.
  if (drawn > 0)
  {
    append->Update();
    polyData->DeepCopy(append->GetOutput());
  }
  else
  {
    polyData->Initialize();
  }
  return true;
}
} // namespace vrex
