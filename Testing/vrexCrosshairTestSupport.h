#ifndef VREXCROSSHAIRTESTSUPPORT_H
#define VREXCROSSHAIRTESTSUPPORT_H

// For view tests that move the crosshair of the harness's fake
// render-window part: a world geometry fine and wide enough that every move
// of a test reaches the views (the slice controllers only follow points
// inside their geometry, and only report a move that changes a slice).
// Header only; the toolkit core.

#include <vrexGeometry3D.h>
#include <vrexPoint.h>
#include <vrexProportionalTimeGeometry.h>

namespace vrex::testing
{
  /** The point (value, value, value). */
  inline vrex::Point3D UniformPoint(double value)
  {
    vrex::Point3D point;
    point.Fill(value);
    return point;
  }

  /** Slices of 0.1 mm from -300 mm to 300 mm along each axis, one time step. */
  inline vrex::TimeGeometry::Pointer FineWorldGeometry()
  {
    auto geometry = vrex::Geometry3D::New();
    const vrex::ScalarType bounds[6] = { 0, 6000, 0, 6000, 0, 6000 };
    geometry->SetBounds(bounds);
    const vrex::ScalarType spacing[3] = { 0.1, 0.1, 0.1 };
    geometry->SetSpacing(spacing);
    geometry->SetOrigin(UniformPoint(-300.0));
    geometry->SetImageGeometry(true);
    auto timeGeometry = vrex::ProportionalTimeGeometry::New();
    timeGeometry->Initialize(geometry, 1);
    return timeGeometry.GetPointer();
  }
}

#endif
