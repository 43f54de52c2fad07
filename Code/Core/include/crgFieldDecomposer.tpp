#ifndef CRG_FIELD_DECOMPOSER_TPP
#define CRG_FIELD_DECOMPOSER_TPP

#include "crgFieldDecomposer.h"

#include "crgExceptionObject.h"
#include "crgGenericVectorFieldTransform.h"

#include "itkDisplacementFieldTransform.h"

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool FieldDecomposerHelper<VInputDimensions, VOutputDimensions>::decomposeTransform(
      const TransformType* transform, FieldConstPointer& field)
    {
      if (transform == nullptr)
      {
        return false;
      }
      if constexpr (VInputDimensions == VOutputDimensions)
      {
        using ItkFieldTransformType = itk::DisplacementFieldTransform<double, VInputDimensions>;
        if (const auto* itkFieldTransform = dynamic_cast<const ItkFieldTransformType*>(transform))
        {
          field = itkFieldTransform->GetDisplacementField();
          return true;
        }
      }
      using FieldTransformType = itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>;
      if (const auto* fieldTransform = dynamic_cast<const FieldTransformType*>(transform))
      {
        field = fieldTransform->GetDisplacementField();
        return true;
      }
      return false;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool FieldDecomposer<VInputDimensions, VOutputDimensions>::decomposeTransform(const TransformType* transform,
                                                                                 FieldConstPointer& field)
    {
      if (transform == nullptr)
      {
        crgGenericDefaultExceptionMacro(<< "Error decomposing field of transform. Passed kernel pointer is NULL.");
      }
      return FieldDecomposerHelper<VInputDimensions, VOutputDimensions>::decomposeTransform(transform, field);
    }
  } // namespace core
} // namespace crg

#endif
