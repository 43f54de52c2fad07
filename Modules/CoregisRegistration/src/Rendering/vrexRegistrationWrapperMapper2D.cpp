/*
 * Supplies the 2D view's part of registration drawing: the lattice on which the deformation is
 * sampled, and the test whether the view's slice has changed since the last build. The lattice is
 * the renderer's current plane, resampled to the grid spacing stored on the node.
 */
#include "vrexRegistrationWrapperMapper2D.h"

#include "vrexRegVisHelper.h"

#include <vrexBaseRenderer.h>
#include <vrexDataNode.h>
#include <vrexPlaneGeometry.h>

namespace vrex
{
  VREXRegistrationWrapperMapper2D::VREXRegistrationWrapperMapper2D() = default;
  VREXRegistrationWrapperMapper2D::~VREXRegistrationWrapperMapper2D() = default;

  bool VREXRegistrationWrapperMapper2D::GetGeometryDescription(BaseRenderer* renderer,
                                                              BaseGeometry::ConstPointer& gridDesc,
                                                              unsigned int& gridFrequ) const
  {
    if (!renderer)
      return false;
    const PlaneGeometry* plane = renderer->GetCurrentWorldPlaneGeometry();
    if (!plane || !plane->IsValid() || !plane->HasReferenceGeometry())
      return false;

    // The plane belongs to the renderer, so bounds and spacing are changed on a copy.
    PlaneGeometry::Pointer clone = plane->Clone();

    // Only the grid's spacing shapes the slice lattice; the FOV size and
    // origin must still be readable.
    Geometry3D::Pointer gridGeometry;
    GetGridGeometryFromNode(this->GetDataNode(), gridGeometry, gridFrequ);

    const Vector3D gridSpacing = gridGeometry->GetSpacing();
    const Vector3D planeSpacing = clone->GetSpacing();
    const Vector3D spacing(gridSpacing[0], gridSpacing[1], planeSpacing[2]);

    // Bounds count in lattice steps, with entries 1 and 3 the upper ends in x and y. Scaling them
    // against the spacing keeps the physical size: 200 steps of 1 become 50 steps of 4, still 200
    // long.
    BaseGeometry::BoundsArrayType bounds = clone->GetBounds();
    bounds[1] *= planeSpacing[0] / gridSpacing[0];
    bounds[3] *= planeSpacing[1] / gridSpacing[1];
    clone->SetBounds(bounds);
    clone->SetSpacing(spacing, false);

    gridDesc = clone.GetPointer();
    return true;
  }

  bool VREXRegistrationWrapperMapper2D::RendererGeometryIsOutdated(BaseRenderer* renderer,
                                                                  const itk::TimeStamp& time) const
  {
    if (!renderer)
      return false;
    // The stamp is outdated if the renderer switched planes after it, or if the plane object
    // itself was modified later.
    if (time.GetMTime() < renderer->GetCurrentWorldPlaneGeometryUpdateTime())
      return true;
    const PlaneGeometry* plane = renderer->GetCurrentWorldPlaneGeometry();
    return plane && time.GetMTime() < plane->GetMTime();
  }
} // namespace vrex
