#ifndef VREXGEOMETRY3D_H
#define VREXGEOMETRY3D_H

#include "vrexBaseGeometry.h"

namespace vrex
{
// A plain geometry: identity I2W, bounds [0, 1] per axis, not an image
// geometry unless set.
class VREXCORE_EXPORT Geometry3D : public BaseGeometry
{
public:
  vrexClassMacro(Geometry3D, BaseGeometry);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);

protected:
  Geometry3D();
  Geometry3D(const Geometry3D& other);
  ~Geometry3D() override;
};
} // namespace vrex

#endif
