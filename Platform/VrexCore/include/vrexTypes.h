#ifndef VREXTYPES_H
#define VREXTYPES_H

#include <cstddef>

namespace itk
{
template <typename TParametersValueType, unsigned int NDimensions>
class ScalableAffineTransform;
}

namespace vrex
{
// Scalar of coordinates and geometry (millimetres, radians).
using ScalarType = double;
// Time points are in milliseconds.
using TimePointType = double;
using TimeStepType = std::size_t;
using AffineTransform3D = itk::ScalableAffineTransform<ScalarType, 3>;
} // namespace vrex

#include "vrexColor.h"
#include "vrexPoint.h"
#include "vrexVector.h"

#endif
