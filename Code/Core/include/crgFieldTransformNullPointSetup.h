#ifndef CRG_FIELD_TRANSFORM_NULL_POINT_SETUP_H
#define CRG_FIELD_TRANSFORM_NULL_POINT_SETUP_H

#include "crgGenericVectorFieldTransform.h"
#include "crgNULLVectorAwareLinearInterpolateImageFunction.h"

namespace crg
{
  namespace core
  {
    namespace functors
    {
      /** Gives a generated field transform the framework's null-point handling:
       * a null-vector-aware interpolator whose null vector and usage equal the
       * given null point and usage, and the same settings on the transform. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void setUpNullPointHandling(itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>& transform,
                                  bool useNullPoint, const itk::Point<double, VOutputDimensions>& nullPoint)
      {
        using FieldType =
          typename itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>::DisplacementFieldType;
        using InterpolatorType = itk::crg::NULLVectorAwareLinearInterpolateImageFunction<FieldType, double>;
        typename InterpolatorType::Pointer interpolator = InterpolatorType::New();
        typename InterpolatorType::NullVectorType nullVector;
        for (unsigned int i = 0; i < VOutputDimensions; ++i)
        {
          nullVector[i] = nullPoint[i];
        }
        interpolator->SetUseNullVector(useNullPoint);
        interpolator->SetNullVector(nullVector);
        transform.SetInterpolator(interpolator);
        transform.SetUseNullPoint(useNullPoint);
        transform.SetNullPoint(nullPoint);
      }
    } // namespace functors
  } // namespace core
} // namespace crg

#endif
