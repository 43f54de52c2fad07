#ifndef CRG_PRE_CACHED_KERNEL_COMBINATOR_TPP
#define CRG_PRE_CACHED_KERNEL_COMBINATOR_TPP

#include "crgPreCachedKernelCombinator.h"

#include "crgServiceException.h"

#include "itkAffineTransform.h"
#include "itkCompositeTransform.h"
#include "itkMatrixOffsetTransformBase.h"

#include <cmath>
namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    auto PreCachedKernelCombinatorHelper<VInputDimensions, VInterimDimensions, VOutputDimensions>::combineKernels(
      const RequestType& request, const FieldRepresentationType* /*pFieldRepresentation*/, bool /*usePadding*/,
      const PaddingVectorType& /*paddingVector*/) -> CombinedKernelBasePointer
    {
      static_assert(VInputDimensions == VInterimDimensions && VInterimDimensions == VOutputDimensions,
                    "pre-cached kernels are combined between spaces of equal dimension");
      const auto* first = dynamic_cast<const Kernel1Type*>(request.kernel1.GetPointer());
      if (first == nullptr)
      {
        crgGenericExceptionMacro(
          ServiceException,
          << "Error: cannot combine kernels. Reason: cannot cast first kernel to ModelBasedRegistrationKernel: "
          << static_cast<const void*>(request.kernel1.GetPointer()));
      }
      const auto* second = dynamic_cast<const Kernel2Type*>(request.kernel2.GetPointer());
      if (second == nullptr)
      {
        crgGenericExceptionMacro(
          ServiceException,
          << "Error: cannot combine kernels. Reason: cannot cast second kernel to ModelBasedRegistrationKernel: "
          << static_cast<const void*>(request.kernel2.GetPointer()));
      }

      if (CombinedKernelPointer matrixKernel = combineAsMatrixKernels(first, second))
      {
        CombinedKernelBasePointer result = matrixKernel.GetPointer();
        return result;
      }

      // ITK applies the transform added last first: the first kernel's model,
      // then the second's. The composite shares both models and never changes
      // them (nobody optimises it).
      using CompositeType = itk::CompositeTransform<double, VInputDimensions>;
      typename CompositeType::Pointer composite = CompositeType::New();
      composite->AddTransform(const_cast<typename Kernel2Type::TransformType*>(second->getTransformModel()));
      composite->AddTransform(const_cast<typename Kernel1Type::TransformType*>(first->getTransformModel()));

      CombinedKernelPointer combined = CombinedKernelType::New();
      combined->setTransformModel(composite);
      CombinedKernelBasePointer result = combined.GetPointer();
      return result;
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    auto PreCachedKernelCombinatorHelper<VInputDimensions, VInterimDimensions, VOutputDimensions>::
      combineAsMatrixKernels(const Kernel1Type* first, const Kernel2Type* second) -> CombinedKernelPointer
    {
      const auto* firstModel = first != nullptr ? first->getTransformModel() : nullptr;
      if (firstModel == nullptr)
      {
        crgGenericExceptionMacro(ServiceException, << "Error: cannot combine kernels. Reason: 1st "
                                                      "ModelBasedRegistrationKernel has undefined transform model (NULL).");
      }
      const auto* secondModel = second != nullptr ? second->getTransformModel() : nullptr;
      if (secondModel == nullptr)
      {
        crgGenericExceptionMacro(ServiceException, << "Error: cannot combine kernels. Reason: 2nd "
                                                      "ModelBasedRegistrationKernel has undefined transform model (NULL).");
      }

      using MatrixOffsetType = itk::MatrixOffsetTransformBase<double, VInputDimensions, VOutputDimensions>;
      const auto* firstMatrix = dynamic_cast<const MatrixOffsetType*>(firstModel);
      const auto* secondMatrix = dynamic_cast<const MatrixOffsetType*>(secondModel);
      if (firstMatrix == nullptr || secondMatrix == nullptr)
      {
        return nullptr;
      }
      typename Kernel2Type::TransformType::Pointer clone = secondMatrix->Clone();
      auto* composed = dynamic_cast<MatrixOffsetType*>(clone.GetPointer());
      if (composed == nullptr)
      {
        return nullptr;
      }

      // The product: first model applied first.
      const typename MatrixOffsetType::MatrixType matrix = secondMatrix->GetMatrix() * firstMatrix->GetMatrix();
      const typename MatrixOffsetType::OutputVectorType offset =
        secondMatrix->GetMatrix() * firstMatrix->GetOffset() + secondMatrix->GetOffset();

      // The composed model keeps the second model's class when that class can
      // hold the product: a rigid class cannot hold a scaling or shear (some
      // refuse it, others keep parameters that no longer describe the matrix).
      bool representable = true;
      try
      {
        composed->Compose(firstMatrix, true); // pre-composition
        typename Kernel2Type::TransformType::Pointer reloaded = composed->Clone();
        const auto* check = dynamic_cast<const MatrixOffsetType*>(reloaded.GetPointer());
        representable = check != nullptr;
        for (unsigned int r = 0; representable && r < VOutputDimensions; ++r)
        {
          const double tolerance = 1e-9 * (1.0 + std::abs(offset[r]));
          representable = std::abs(check->GetOffset()[r] - offset[r]) <= tolerance &&
                          std::abs(composed->GetOffset()[r] - offset[r]) <= tolerance;
          for (unsigned int c = 0; representable && c < VInputDimensions; ++c)
          {
            const double cellTolerance = 1e-9 * (1.0 + std::abs(matrix(r, c)));
            representable = std::abs(check->GetMatrix()(r, c) - matrix(r, c)) <= cellTolerance &&
                            std::abs(composed->GetMatrix()(r, c) - matrix(r, c)) <= cellTolerance;
          }
        }
      }
      catch (const itk::ExceptionObject&)
      {
        representable = false;
      }

      CombinedKernelPointer combined = CombinedKernelType::New();
      if (representable)
      {
        combined->setTransformModel(composed);
      }
      else
      {
        using AffineType = itk::AffineTransform<double, VInputDimensions>;
        typename AffineType::Pointer affine = AffineType::New();
        affine->SetMatrix(matrix);
        affine->SetOffset(offset);
        combined->setTransformModel(affine);
      }
      return combined;
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    bool PreCachedKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::canHandleRequest(
      const RequestType& request) const
    {
      using HelperType = PreCachedKernelCombinatorHelper<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      return dynamic_cast<const typename HelperType::Kernel1Type*>(request.kernel1.GetPointer()) != nullptr &&
             dynamic_cast<const typename HelperType::Kernel2Type*>(request.kernel2.GetPointer()) != nullptr;
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    std::string PreCachedKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return Superclass::composeProviderName("PreCachedKernelCombinator");
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    std::string PreCachedKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    std::string PreCachedKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::getDescription() const
    {
      return Superclass::composeDescription("PreCachedKernelCombinator");
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    auto PreCachedKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::combineKernels(
      const RequestType& request, const FieldRepresentationType* pFieldRepresentation, bool usePadding,
      const PaddingVectorType& paddingVector) const -> CombinedKernelBasePointer
    {
      return PreCachedKernelCombinatorHelper<VInputDimensions, VInterimDimensions, VOutputDimensions>::combineKernels(
        request, pFieldRepresentation, usePadding, paddingVector);
    }
  } // namespace core
} // namespace crg

#endif
