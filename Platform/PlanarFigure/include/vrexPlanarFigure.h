#ifndef VREXPLANARFIGURE_H
#define VREXPLANARFIGURE_H

#include "vrexPlanarFigureExports.h"

#include <vrexBaseData.h>
#include <vrexPlaneGeometry.h>
#include <vrexPoint.h>

#include <vector>

namespace vrex
{
// A figure drawn on a plane: control points in plane millimetres (the
// in-plane coordinates of PlaneGeometry::Map) and the polyline that the
// figure's kind derives from them. The plane geometry is also the data's
// geometry (one time step). A figure applies to every time step of an image.
//
// There is no interaction, rendering or file IO; figures are built in code.
// Clone() is deep: the clone has its own control points and its own copy of
// the plane. Not synchronised: a figure is edited by one thread while no
// other reads it.
class VREXPLANARFIGURE_EXPORT PlanarFigure : public BaseData
{
public:
  vrexClassMacro(PlanarFigure, BaseData);
  // Deep copy as the figure's own kind.
  Pointer Clone() const { return Pointer(static_cast<PlanarFigure*>(this->InternalClone().GetPointer())); }

  using PolyLineType = std::vector<Point2D>;

  // The plane object itself is kept; null is refused with vrex::Exception.
  void SetPlaneGeometry(PlaneGeometry* geometry);
  PlaneGeometry* GetPlaneGeometry() { return m_PlaneGeometry; }
  const PlaneGeometry* GetPlaneGeometry() const { return m_PlaneGeometry; }

  // Appends a control point; false (and nothing added) when the figure has
  // all the control points its kind allows.
  bool AddControlPoint(const Point2D& point);
  // Throws vrex::Exception for an index that does not exist.
  void SetControlPoint(unsigned int index, const Point2D& point);
  Point2D GetControlPoint(unsigned int index) const;
  unsigned int GetNumberOfControlPoints() const { return static_cast<unsigned int>(m_ControlPoints.size()); }
  void ClearControlPoints();

  // Whether the outline is a closed curve (the last point joins the first).
  virtual bool IsClosed() const = 0;
  virtual unsigned int GetMinimumNumberOfControlPoints() const = 0;
  virtual unsigned int GetMaximumNumberOfControlPoints() const = 0;
  // Enough control points for the figure's kind.
  bool IsPlaced() const { return GetNumberOfControlPoints() >= GetMinimumNumberOfControlPoints(); }

  // Polyline 0 is the outline, in plane millimetres; every other index gives
  // an empty polyline. For a closed figure the segment from the last point
  // back to the first is implied, not repeated.
  virtual PolyLineType GetPolyLine(unsigned int index) const = 0;
  unsigned int GetPolyLinesSize() const { return 1; }

  // Plane millimetres to world coordinates and back (projecting onto the
  // plane). Throws vrex::Exception when no plane is set.
  Point3D PlaneToWorld(const Point2D& point) const;
  Point2D WorldToPlane(const Point3D& world) const;

  void SetRequestedRegionToLargestPossibleRegion() override;
  bool RequestedRegionIsOutsideOfTheBufferedRegion() override;
  bool VerifyRequestedRegion() override;
  void SetRequestedRegion(const itk::DataObject* data) override;

  // Includes the plane's modification time.
  itk::ModifiedTimeType GetMTime() const override;

protected:
  PlanarFigure();
  PlanarFigure(const PlanarFigure& other);
  ~PlanarFigure() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

  const std::vector<Point2D>& GetControlPoints() const { return m_ControlPoints; }

private:
  PlanarFigure& operator=(const PlanarFigure&) = delete;

  std::vector<Point2D> m_ControlPoints;
  PlaneGeometry::Pointer m_PlaneGeometry;
};
} // namespace vrex

#endif
