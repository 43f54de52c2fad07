#ifndef CRG_FRAMEWORK_POINT_SET_TYPE_H
#define CRG_FRAMEWORK_POINT_SET_TYPE_H

#include <itkDefaultStaticMeshTraits.h>
#include <itkPointSet.h>

namespace crg
{
  namespace algorithm
  {
    /** The framework's point set on both sides of every point-set algorithm. */
    using FrameworkPointSetType =
      ::itk::PointSet<double, 3, ::itk::DefaultStaticMeshTraits<double, 3, 3, double, float, double>>;
  } // namespace algorithm
} // namespace crg

#endif
