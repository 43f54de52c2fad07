/*
 * Adds zero initialisation and construction from a list of components to itk::Vector, and converts
 * implicitly from the ITK types, so that results of ITK vector arithmetic can be used as a Vector.
 */
#ifndef VREXVECTOR_H
#define VREXVECTOR_H

#include "vrexCoreExports.h"

#include <itkVector.h>

namespace vrex
{
// A displacement or spacing: an itk::Vector that starts at zero instead of
// being uninitialised.
template <class TCoordRep, unsigned int NVectorDimension = 3>
class VREXCORE_EXPORT Vector : public itk::Vector<TCoordRep, NVectorDimension>
{
public:
  using Superclass = itk::Vector<TCoordRep, NVectorDimension>;
  using ValueType = typename Superclass::ValueType;

  Vector() { this->Fill(0); }
  Vector(const Superclass& other)
    : Superclass(other)
  {
  }
  Vector(const itk::FixedArray<TCoordRep, NVectorDimension>& other)
    : Superclass(other)
  {
  }
  explicit Vector(const ValueType values[NVectorDimension])
    : Superclass(values)
  {
  }
  // Takes part only when the number of arguments equals the dimension and is above one; each is
  // cast, so Vector3D(1, 2, 3) holds 1.0, 2.0, 3.0.
  template <class... T, class = std::enable_if_t<sizeof...(T) == NVectorDimension && (sizeof...(T) > 1)>>
  Vector(T... values)
  {
    const ValueType v[] = { static_cast<ValueType>(values)... };
    for (unsigned int i = 0; i < NVectorDimension; ++i)
      (*this)[i] = v[i];
  }
};

using Vector2D = Vector<double, 2>;
using Vector3D = Vector<double, 3>;
} // namespace vrex

#endif
