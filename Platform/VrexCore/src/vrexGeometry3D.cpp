/*
 * Defines Geometry3D's constructors and destructor; copying is left to BaseGeometry.
 */
#include "vrexGeometry3D.h"

namespace vrex
{
Geometry3D::Geometry3D() = default;

Geometry3D::Geometry3D(const Geometry3D& other)
  : BaseGeometry(other)
{
}

Geometry3D::~Geometry3D() = default;
} // namespace vrex
