#ifndef CRG_FIELD_GENERATION_H
#define CRG_FIELD_GENERATION_H

#include "crgFieldRepresentationDescriptor.h"

#include "itkImage.h"
#include "itkTransform.h"
#include "itkVector.h"

namespace crg
{
  namespace core
  {
    /** Samples a transform into a displacement field on the grid that the
     * representation describes (start index 0, per axis the whole number of
     * spacings that fit into the size, the representation's origin, spacing
     * and direction). Every voxel holds q - p for its physical point p and
     * q = transform(p); between spaces of unequal dimension a missing
     * coordinate of p counts as 0, so a 2D-to-3D field stores
     * (q0 - p0, q1 - p1, q2). Dense and single-threaded, without null-point
     * marking. A null transform or representation throws
     * crg::core::ExceptionObject.
     * Thread rule: reads the transform only; safe to call concurrently. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    typename itk::Image<itk::Vector<double, VOutputDimensions>, VInputDimensions>::Pointer generateFieldFromTransform(
      const itk::Transform<double, VInputDimensions, VOutputDimensions>* transform,
      const FieldRepresentationDescriptor<VInputDimensions>* representation);
  } // namespace core
} // namespace crg

#include "crgFieldGeneration.tpp"

#endif
