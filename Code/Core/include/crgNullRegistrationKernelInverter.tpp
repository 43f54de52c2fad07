#ifndef CRG_NULL_REGISTRATION_KERNEL_INVERTER_TPP
#define CRG_NULL_REGISTRATION_KERNEL_INVERTER_TPP

#include "crgNullRegistrationKernelInverter.h"

#include "crgNullRegistrationKernel.h"
#include "crgServiceException.h"


namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool NullRegistrationKernelInverter<VInputDimensions, VOutputDimensions>::canHandleRequest(
      const KernelBaseType& kernel) const
    {
      return dynamic_cast<const NullRegistrationKernel<VInputDimensions, VOutputDimensions>*>(&kernel) != nullptr;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelInverter<VInputDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return Superclass::composeProviderName("NullRegistrationKernelInverter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelInverter<VInputDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelInverter<VInputDimensions, VOutputDimensions>::getDescription() const
    {
      return Superclass::composeDescription("NullRegistrationKernelInverter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto NullRegistrationKernelInverter<VInputDimensions, VOutputDimensions>::invertKernel(
      const KernelBaseType& kernel, const FieldRepresentationType* /*pFieldRepresentation*/,
      const InverseFieldRepresentationType* /*pInverseFieldRepresentation*/, bool /*useNullPoint*/,
      const NullPointType& /*nullPoint*/) const -> InverseKernelBasePointer
    {
      if (dynamic_cast<const NullRegistrationKernel<VInputDimensions, VOutputDimensions>*>(&kernel) == nullptr)
      {
        crgExceptionMacro(ServiceException,
                          << "Error: cannot invert kernel. Reason: cannot cast to NullRegistrationKernel: "
                          << static_cast<const void*>(&kernel));
      }
      InverseKernelBasePointer result = NullRegistrationKernel<VOutputDimensions, VInputDimensions>::New().GetPointer();
      return result;
    }
  } // namespace core
} // namespace crg

#endif
