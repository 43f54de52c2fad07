#ifndef VREXPLANARCIRCLE_H
#define VREXPLANARCIRCLE_H

#include "vrexPlanarFigure.h"

namespace vrex
{
// A circle given by two control points: the centre (0) and one point on the
// rim (1). Its polyline approximates the circle by GetNumberOfPolyLinePoints()
// points, starting at the rim point and going round counter-clockwise in
// plane coordinates; the circle is closed. Class name "PlanarCircle".
class VREXPLANARFIGURE_EXPORT PlanarCircle : public PlanarFigure
{
public:
  vrexClassMacro(PlanarCircle, PlanarFigure);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);

  bool IsClosed() const override { return true; }
  unsigned int GetMinimumNumberOfControlPoints() const override { return 2; }
  unsigned int GetMaximumNumberOfControlPoints() const override { return 2; }
  PolyLineType GetPolyLine(unsigned int index) const override;

  // Throw vrex::Exception unless both control points are set.
  Point2D GetCenter() const;
  double GetRadius() const;

  static unsigned int GetNumberOfPolyLinePoints() { return 72; }

protected:
  PlanarCircle();
  PlanarCircle(const PlanarCircle& other);
  ~PlanarCircle() override;
};
} // namespace vrex

#endif
