#ifndef VREXSLICEDGEOMETRY3D_H
#define VREXSLICEDGEOMETRY3D_H

#include "vrexBaseGeometry.h"
#include "vrexPlaneGeometry.h"

#include <mutex>
#include <vector>

namespace vrex
{
// The geometry of one image time step: an image geometry whose evenly
// spaced axial planes are its slices.
class VREXCORE_EXPORT SlicedGeometry3D : public BaseGeometry
{
public:
  vrexClassMacro(SlicedGeometry3D, BaseGeometry);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);

  // Number of slices along z (at least 1).
  unsigned int GetSlices() const;
  // Axial plane of slice s (null beyond the slices); valid while the
  // geometry lives and is not changed. The planes carry no reference
  // geometry (it would be this geometry, kept alive by its own cache).
  PlaneGeometry* GetPlaneGeometry(int s) const;

  // Copies the transform, bounds and image-geometry flag of another geometry.
  void InitializeFrom(const BaseGeometry* geometry);

protected:
  SlicedGeometry3D();
  SlicedGeometry3D(const SlicedGeometry3D& other);
  ~SlicedGeometry3D() override;

private:
  mutable std::mutex m_PlanesMutex;
  mutable std::vector<PlaneGeometry::Pointer> m_Planes;
  mutable itk::ModifiedTimeType m_PlanesTime = 0;
};
} // namespace vrex

#endif
