/*
 * Hands out the slices of a geometry as axial planes, made on first request and cached under a
 * mutex. A changed modification time or slice count drops the cached planes, so a caller that
 * keeps one longer needs its own reference.
 */
#include "vrexSlicedGeometry3D.h"

#include <algorithm>
#include <cmath>

namespace vrex
{
SlicedGeometry3D::SlicedGeometry3D()
{
  SetImageGeometry(true);
}

// The plane cache is not copied; the copy makes its own planes on demand.
SlicedGeometry3D::SlicedGeometry3D(const SlicedGeometry3D& other)
  : BaseGeometry(other)
{
}

SlicedGeometry3D::~SlicedGeometry3D() = default;

unsigned int SlicedGeometry3D::GetSlices() const
{
  const ScalarType extent = GetExtent(2);
  // An extent of 4.6 gives 5 slices, and one of 0.3 still gives 1.
  return std::max(1u, static_cast<unsigned int>(std::lround(extent)));
}

PlaneGeometry* SlicedGeometry3D::GetPlaneGeometry(int s) const
{
  if (s < 0 || static_cast<unsigned int>(s) >= GetSlices())
    return nullptr;
  std::lock_guard<std::mutex> lock(m_PlanesMutex);
  const auto time = GetMTime();
  if (time != m_PlanesTime || m_Planes.size() != GetSlices())
  {
    m_Planes.assign(GetSlices(), nullptr);
    m_PlanesTime = time;
  }
  auto& plane = m_Planes[s];
  if (plane.IsNull())
  {
    plane = PlaneGeometry::New();
    // With a lower bound of -2 on the third axis, slice 3 lies at index 1.
    plane->InitializeStandardPlane(this, PlaneGeometry::Axial, GetBounds()[4] + s);
    // A cached plane holding this geometry would keep it alive for ever.
    plane->SetReferenceGeometry(nullptr);
  }
  return plane;
}

void SlicedGeometry3D::InitializeFrom(const BaseGeometry* geometry)
{
  if (!geometry)
    return;
  SetIndexToWorldTransform(geometry->GetIndexToWorldTransform());
  SetBounds(geometry->GetBounds());
  SetImageGeometry(geometry->GetImageGeometry());
}
} // namespace vrex
