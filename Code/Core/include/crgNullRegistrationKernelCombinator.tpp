#ifndef CRG_NULL_REGISTRATION_KERNEL_COMBINATOR_TPP
#define CRG_NULL_REGISTRATION_KERNEL_COMBINATOR_TPP

#include "crgNullRegistrationKernelCombinator.h"

#include "crgNullRegistrationKernel.h"
#include "crgServiceException.h"


namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    bool NullRegistrationKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::canHandleRequest(
      const RequestType& request) const
    {
      return dynamic_cast<const NullRegistrationKernel<VInputDimensions, VInterimDimensions>*>(
               request.kernel1.GetPointer()) != nullptr ||
             dynamic_cast<const NullRegistrationKernel<VInterimDimensions, VOutputDimensions>*>(
               request.kernel2.GetPointer()) != nullptr;
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return Superclass::composeProviderName("NullRegistrationKernelCombinator");
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::getDescription() const
    {
      return Superclass::composeDescription("NullRegistrationKernelCombinator");
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    auto NullRegistrationKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>::combineKernels(
      const RequestType& request, const FieldRepresentationType* /*pFieldRepresentation*/, bool /*usePadding*/,
      const PaddingVectorType& /*paddingVector*/) const -> CombinedKernelBasePointer
    {
      if (!this->canHandleRequest(request))
      {
        crgExceptionMacro(ServiceException,
                          << "Error: cannot combine kernels. Reason: neither first nor second kernel is a "
                             "NullRegeistrationKernel: Kernel 1: "
                          << static_cast<const void*>(request.kernel1.GetPointer())
                          << "; Kernel 2: " << static_cast<const void*>(request.kernel2.GetPointer()));
      }
      CombinedKernelBasePointer result =
        NullRegistrationKernel<VInputDimensions, VOutputDimensions>::New().GetPointer();
      return result;
    }
  } // namespace core
} // namespace crg

#endif
