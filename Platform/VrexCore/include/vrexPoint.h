/*
 * Adds zeroed default construction and per-coordinate construction to ITK points, with fixed
 * aliases for the common dimensions.
 */
#ifndef VREXPOINT_H
#define VREXPOINT_H

#include "vrexCoreExports.h"

#include <itkPoint.h>

namespace vrex
{
// A point in world (or index) coordinates: an itk::Point that starts at the
// origin instead of being uninitialised.
template <class TCoordRep, unsigned int NPointDimension = 3>
class VREXCORE_EXPORT Point : public itk::Point<TCoordRep, NPointDimension>
{
public:
  using Superclass = itk::Point<TCoordRep, NPointDimension>;
  using ValueType = typename Superclass::ValueType;

  Point() { this->Fill(0); }
  // Inherited arithmetic such as point plus vector returns the ITK base type; this implicit
  // conversion turns the result back into a Point.
  Point(const Superclass& other)
    : Superclass(other)
  {
  }
  Point(const itk::FixedArray<TCoordRep, NPointDimension>& other)
    : Superclass(other)
  {
  }
  // The parameter is really a pointer, so the caller must supply at least NPointDimension values.
  explicit Point(const ValueType values[NPointDimension])
    : Superclass(values)
  {
  }
  template <class... T, class = std::enable_if_t<sizeof...(T) == NPointDimension && (sizeof...(T) > 1)>>
  Point(T... values)
  {
    // The casts allow mixed argument types, which braces would otherwise reject as narrowing:
    // Point2I(1.9, 2) stores 1 and 2.
    const ValueType v[] = { static_cast<ValueType>(values)... };
    for (unsigned int i = 0; i < NPointDimension; ++i)
      (*this)[i] = v[i];
  }
};

using Point2D = Point<double, 2>;
using Point3D = Point<double, 3>;
using Point4D = Point<double, 4>;
using Point2I = Point<int, 2>;
using Point3I = Point<int, 3>;
} // namespace vrex

#endif
