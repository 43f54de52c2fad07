#ifndef CRG_LAZY_FIELD_KERNEL_COMBINATOR_TPP
#define CRG_LAZY_FIELD_KERNEL_COMBINATOR_TPP

#include "crgLazyFieldKernelCombinator.h"

#include "crgCombinedRegistrationKernel.h"
#include "crgGenericFieldGeneratingCombinationFunctor.h"
#include "crgRegistrationKernel.h"
#include "crgServiceException.h"


namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    bool LazyFieldKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::canHandleRequest(
      const RequestType& request) const
    {
      return dynamic_cast<const RegistrationKernel<VInputDimensions, VInterimDimensions>*>(
               request.kernel1.GetPointer()) != nullptr &&
             dynamic_cast<const RegistrationKernel<VInterimDimensions, VOutputDimensions>*>(
               request.kernel2.GetPointer()) != nullptr;
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    std::string LazyFieldKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return Superclass::composeProviderName("LazyFieldKernelCombinator");
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    std::string LazyFieldKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    std::string LazyFieldKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::getDescription() const
    {
      return Superclass::composeDescription("LazyFieldKernelCombinator");
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    auto LazyFieldKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::combineKernels(
      const RequestType& request, const FieldRepresentationType* pFieldRepresentation, bool usePadding,
      const PaddingVectorType& paddingVector) const -> CombinedKernelBasePointer
    {
      if (pFieldRepresentation == nullptr)
      {
        crgExceptionMacro(ServiceException,
                          << "Error: cannot combine kernels. Reason: input field representation is NULL");
      }
      const auto* first =
        dynamic_cast<const RegistrationKernel<VInputDimensions, VInterimDimensions>*>(request.kernel1.GetPointer());
      if (first == nullptr)
      {
        crgExceptionMacro(
          ServiceException,
          << "Error: cannot combine kernels. Reason: cannot cast first kernel to FieldBasedRegistrationKernel: "
          << static_cast<const void*>(request.kernel1.GetPointer()));
      }
      const auto* second =
        dynamic_cast<const RegistrationKernel<VInterimDimensions, VOutputDimensions>*>(request.kernel2.GetPointer());
      if (second == nullptr)
      {
        crgExceptionMacro(
          ServiceException,
          << "Error: cannot combine kernels. Reason: cannot cast second kernel to FieldBasedRegistrationKernel: "
          << static_cast<const void*>(request.kernel2.GetPointer()));
      }

      using KernelType = CombinedRegistrationKernel<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using FunctorType =
        functors::GenericFieldGeneratingCombinationFunctor<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      typename KernelType::Pointer kernel = KernelType::New();
      typename FunctorType::Pointer functor = FunctorType::New(first, second, pFieldRepresentation);
      functor->setNullPointUsage(usePadding);
      typename FunctorType::NullPointType nullPoint;
      for (unsigned int i = 0; i < VOutputDimensions; ++i)
      {
        nullPoint[i] = paddingVector[i];
      }
      functor->setNullPoint(nullPoint);
      kernel->setTransformFunctor(functor);

      CombinedKernelBasePointer result = kernel.GetPointer();
      return result;
    }
  } // namespace core
} // namespace crg

#endif
