/*
 * Derives a circle from two control points: point 0 is the centre and point 1 lies on the rim, so
 * the radius is the distance between them. Centre and radius throw while their points are unset,
 * whereas the polyline is then just empty.
 */
#include "vrexPlanarCircle.h"

#include <vrexException.h>

#include <cmath>

namespace vrex
{
PlanarCircle::PlanarCircle() = default;

PlanarCircle::PlanarCircle(const PlanarCircle& other) = default;

PlanarCircle::~PlanarCircle() = default;

Point2D PlanarCircle::GetCenter() const
{
  if (GetNumberOfControlPoints() < 1)
    vrexThrow() << "The circle has no centre yet.";
  return GetControlPoint(0);
}

double PlanarCircle::GetRadius() const
{
  if (GetNumberOfControlPoints() < 2)
    vrexThrow() << "The circle has no rim point yet.";
  return GetControlPoint(0).EuclideanDistanceTo(GetControlPoint(1));
}

PlanarFigure::PolyLineType PlanarCircle::GetPolyLine(unsigned int index) const
{
  if (index != 0 || GetNumberOfControlPoints() < 2)
    return {};
  const Point2D centre = GetControlPoint(0);
  const Point2D rim = GetControlPoint(1);
  const double radius = centre.EuclideanDistanceTo(rim);
  const double start = std::atan2(rim[1] - centre[1], rim[0] - centre[0]);
  const unsigned int n = GetNumberOfPolyLinePoints();
  PolyLineType line;
  line.reserve(n);
  // Stored as given, not recomputed through sine and cosine, so the first vertex equals the rim
  // point exactly.
  line.push_back(rim);
  for (unsigned int i = 1; i < n; ++i)
  {
    // Stops one step short of a full turn, so the rim is not repeated. Centre (3, 4) and rim (3,
    // 6.5) start at pi/2.
    const double angle = start + 2.0 * M_PI * i / n;
    line.emplace_back(centre[0] + radius * std::cos(angle), centre[1] + radius * std::sin(angle));
  }
  return line;
}
} // namespace vrex
