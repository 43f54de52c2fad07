/*
 * Holds a figure's control points as 2D positions in a plane, together with the plane geometry
 * that maps them to and from world space. The plane is kept both in m_PlaneGeometry and as the
 * base's geometry, so code that replaces it must also call SetGeometry. Edits call Modified(), and
 * GetMTime() adds changes made directly to the plane.
 */
#include "vrexPlanarFigure.h"

#include <vrexException.h>

namespace vrex
{
PlanarFigure::PlanarFigure()
  : m_PlaneGeometry(PlaneGeometry::New())
{
  SetGeometry(m_PlaneGeometry);
}

PlanarFigure::PlanarFigure(const PlanarFigure& other)
  : BaseData(other)
  , m_ControlPoints(other.m_ControlPoints)
  , m_PlaneGeometry(other.m_PlaneGeometry->Clone())
{
  // Hands the base the cloned plane, so that moving the copy's plane leaves the other figure where
  // it is.
  SetGeometry(m_PlaneGeometry);
}

PlanarFigure::~PlanarFigure() = default;

void PlanarFigure::SetPlaneGeometry(PlaneGeometry* geometry)
{
  if (!geometry)
    vrexThrow() << "A planar figure needs a plane geometry; null was given.";
  if (m_PlaneGeometry.GetPointer() == geometry)
    return;
  m_PlaneGeometry = geometry;
  SetGeometry(geometry);
  Modified();
}

bool PlanarFigure::AddControlPoint(const Point2D& point)
{
  // The limit is virtual, set by the concrete figure. A full figure refuses the point with false,
  // not an exception, and stays unmodified.
  if (m_ControlPoints.size() >= GetMaximumNumberOfControlPoints())
    return false;
  m_ControlPoints.push_back(point);
  Modified();
  return true;
}

void PlanarFigure::SetControlPoint(unsigned int index, const Point2D& point)
{
  if (index >= m_ControlPoints.size())
    vrexThrow() << "Control point " << index << " does not exist; the figure has " << m_ControlPoints.size()
                << " control points.";
  m_ControlPoints[index] = point;
  Modified();
}

Point2D PlanarFigure::GetControlPoint(unsigned int index) const
{
  if (index >= m_ControlPoints.size())
    vrexThrow() << "Control point " << index << " does not exist; the figure has " << m_ControlPoints.size()
                << " control points.";
  return m_ControlPoints[index];
}

void PlanarFigure::ClearControlPoints()
{
  if (m_ControlPoints.empty())
    return;
  m_ControlPoints.clear();
  Modified();
}

Point3D PlanarFigure::PlaneToWorld(const Point2D& point) const
{
  Point3D world;
  m_PlaneGeometry->Map(point, world);
  return world;
}

Point2D PlanarFigure::WorldToPlane(const Point3D& world) const
{
  Point2D point;
  // The distance from the plane is lost: for a plane at z = 5, points at z = 5 and z = 9 above the
  // same spot give the same result.
  m_PlaneGeometry->Map(world, point);
  return point;
}

void PlanarFigure::SetRequestedRegionToLargestPossibleRegion() {}

bool PlanarFigure::RequestedRegionIsOutsideOfTheBufferedRegion()
{
  return false;
}

bool PlanarFigure::VerifyRequestedRegion()
{
  return true;
}

void PlanarFigure::SetRequestedRegion(const itk::DataObject*) {}

itk::ModifiedTimeType PlanarFigure::GetMTime() const
{
  auto time = BaseData::GetMTime();
  // The later time wins: with the base at 10 and the plane at 12, the figure reports 12.
  if (m_PlaneGeometry && m_PlaneGeometry->GetMTime() > time)
    time = m_PlaneGeometry->GetMTime();
  return time;
}

void PlanarFigure::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  BaseData::PrintSelf(os, indent);
  os << indent << "Closed: " << (IsClosed() ? "yes" : "no") << "\n";
  os << indent << "Control points (plane mm):";
  for (const auto& point : m_ControlPoints)
    os << " (" << point[0] << ", " << point[1] << ")";
  os << "\n";
}
} // namespace vrex
