#ifndef CRG_REGISTRATION_KERNEL_TPP
#define CRG_REGISTRATION_KERNEL_TPP

#include "crgRegistrationKernel.h"

#include "crgExceptionObject.h"

#include "itkIdentityTransform.h"
#include "itkMatrixOffsetTransformBase.h"
#include "itkTranslationTransform.h"

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void RegistrationKernel<VInputDimensions, VOutputDimensions>::precomputeKernel() const
    {
      if (!this->checkAndPrepareTransform())
      {
        crgDefaultExceptionMacro(<< "Error. Cannot precompute kernel/field.");
      }
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool RegistrationKernel<VInputDimensions, VOutputDimensions>::doMapPoint(const InputPointType& inPoint,
                                                                            OutputPointType& outPoint) const
    {
      if (!this->checkAndPrepareTransform())
      {
        crgDefaultExceptionMacro(<< "Error. Transform is not ready and cannot be prepared. Unable to map point.");
      }
      outPoint = this->getTransformModel()->TransformPoint(inPoint);
      if (!this->usesNullPoint())
      {
        return true;
      }
      const OutputPointType nullPoint = this->getNullPoint();
      for (unsigned int i = 0; i < VOutputDimensions; ++i)
      {
        if (!(nullPoint[i] == outPoint[i]))
        {
          return true;
        }
      }
      return false;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string RegistrationKernel<VInputDimensions, VOutputDimensions>::getModelName() const
    {
      if (this->transformExists())
      {
        return this->getTransformModel()->GetNameOfClass();
      }
      return "Unkown";
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool RegistrationKernel<VInputDimensions, VOutputDimensions>::getAffineMatrixDecomposition(
      MatrixType& matrix, OffsetType& offset) const
    {
      if (!this->transformExists())
      {
        return false;
      }
      const TransformType* model = this->getTransformModel();
      if (model == nullptr)
      {
        return false;
      }

      using MatrixOffsetType = itk::MatrixOffsetTransformBase<double, VInputDimensions, VOutputDimensions>;
      if (const auto* matrixModel = dynamic_cast<const MatrixOffsetType*>(model))
      {
        matrix = matrixModel->GetMatrix();
        offset = matrixModel->GetOffset();
        return true;
      }
      if constexpr (VInputDimensions == VOutputDimensions)
      {
        if (const auto* translation = dynamic_cast<const itk::TranslationTransform<double, VInputDimensions>*>(model))
        {
          matrix.SetIdentity();
          offset = translation->GetOffset();
          return true;
        }
        if (dynamic_cast<const itk::IdentityTransform<double, VInputDimensions>*>(model) != nullptr)
        {
          matrix.SetIdentity();
          offset.Fill(0.0);
          return true;
        }
      }
      return false;
    }
  } // namespace core
} // namespace crg

#endif
