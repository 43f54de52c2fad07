#ifndef VREXPLANARPOLYGON_H
#define VREXPLANARPOLYGON_H

#include "vrexPlanarFigure.h"

namespace vrex
{
// A polygon through its control points, closed unless SetClosed(false) was
// called. An open polygon of two points is a line. Its polyline is the
// control points in order. Class name "PlanarPolygon".
class VREXPLANARFIGURE_EXPORT PlanarPolygon : public PlanarFigure
{
public:
  vrexClassMacro(PlanarPolygon, PlanarFigure);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);

  void SetClosed(bool closed);
  bool IsClosed() const override { return m_Closed; }
  // Two points (a line); no upper limit.
  unsigned int GetMinimumNumberOfControlPoints() const override { return 2; }
  unsigned int GetMaximumNumberOfControlPoints() const override { return 1000000; }
  PolyLineType GetPolyLine(unsigned int index) const override;

protected:
  PlanarPolygon();
  PlanarPolygon(const PlanarPolygon& other);
  ~PlanarPolygon() override;

private:
  bool m_Closed = true;
};
} // namespace vrex

#endif
