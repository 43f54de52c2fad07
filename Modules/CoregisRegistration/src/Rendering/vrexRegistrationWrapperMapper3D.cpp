/*
 * Supplies the 3D view's part of registration drawing: the lattice comes straight from the grid
 * geometry stored on the node, and the renderer plays no part.
 */
#include "vrexRegistrationWrapperMapper3D.h"

#include "vrexRegVisHelper.h"

namespace vrex
{
  VREXRegistrationWrapperMapper3D::VREXRegistrationWrapperMapper3D() = default;
  VREXRegistrationWrapperMapper3D::~VREXRegistrationWrapperMapper3D() = default;

  bool VREXRegistrationWrapperMapper3D::GetGeometryDescription(BaseRenderer*,
                                                              BaseGeometry::ConstPointer& gridDesc,
                                                              unsigned int& gridFrequ) const
  {
    Geometry3D::Pointer gridGeometry;
    GetGridGeometryFromNode(this->GetDataNode(), gridGeometry, gridFrequ);
    gridDesc = gridGeometry.GetPointer();
    return true;
  }

  bool VREXRegistrationWrapperMapper3D::RendererGeometryIsOutdated(BaseRenderer*, const itk::TimeStamp&) const
  {
    // No slice is involved, so only changes on the node can trigger a rebuild.
    return false;
  }
} // namespace vrex
