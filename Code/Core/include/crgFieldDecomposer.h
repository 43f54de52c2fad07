#ifndef CRG_FIELD_DECOMPOSER_H
#define CRG_FIELD_DECOMPOSER_H

#include "itkImage.h"
#include "itkTransform.h"
#include "itkVector.h"

namespace crg
{
  namespace core
  {
    /** The type test behind FieldDecomposer: ITK's own displacement-field
     * transform (only between spaces of equal dimension) or the framework's
     * itk::GenericVectorFieldTransform. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class FieldDecomposerHelper
    {
    public:
      using TransformType = itk::Transform<double, VInputDimensions, VOutputDimensions>;
      using FieldType = itk::Image<itk::Vector<double, VOutputDimensions>, VInputDimensions>;
      using FieldConstPointer = typename FieldType::ConstPointer;

      /** True and the transform's own field (shared, may be null) when the
       * transform is a displacement-field transform; false and the field
       * argument unchanged otherwise (also for a null transform). */
      static bool decomposeTransform(const TransformType* transform, FieldConstPointer& field);
    };

    /** Takes the displacement field out of a transform model. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class FieldDecomposer
    {
    public:
      using TransformType = typename FieldDecomposerHelper<VInputDimensions, VOutputDimensions>::TransformType;
      using FieldType = typename FieldDecomposerHelper<VInputDimensions, VOutputDimensions>::FieldType;
      using FieldConstPointer = typename FieldType::ConstPointer;

      /** As FieldDecomposerHelper::decomposeTransform; a null transform throws
       * crg::core::ExceptionObject. */
      static bool decomposeTransform(const TransformType* transform, FieldConstPointer& field);
    };
  } // namespace core
} // namespace crg

#include "crgFieldDecomposer.tpp"

#endif
