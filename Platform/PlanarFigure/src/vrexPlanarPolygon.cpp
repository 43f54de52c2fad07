/*
 * Adds a closed flag to the base's points and plane, copies it with them, and returns the control
 * points unchanged as polyline 0, the only one.
 */
#include "vrexPlanarPolygon.h"

namespace vrex
{
PlanarPolygon::PlanarPolygon() = default;

PlanarPolygon::PlanarPolygon(const PlanarPolygon& other)
  : PlanarFigure(other)
  , m_Closed(other.m_Closed)
{
}

PlanarPolygon::~PlanarPolygon() = default;

void PlanarPolygon::SetClosed(bool closed)
{
  if (closed == m_Closed)
    return;
  m_Closed = closed;
  Modified();
}

PlanarFigure::PolyLineType PlanarPolygon::GetPolyLine(unsigned int index) const
{
  if (index != 0)
    return {};
  return GetControlPoints();
}
} // namespace vrex
