#ifndef CRG_NULL_REGISTRATION_KERNEL_WRITER_TPP
#define CRG_NULL_REGISTRATION_KERNEL_WRITER_TPP

#include "crgNullRegistrationKernelWriter.h"

#include "crgNullRegistrationKernel.h"
#include "crgServiceException.h"

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool NullRegistrationKernelWriter<VInputDimensions, VOutputDimensions>::canHandleRequest(
      const RequestType& request) const
    {
      using KernelType = core::NullRegistrationKernel<VInputDimensions, VOutputDimensions>;
      return dynamic_cast<const KernelType*>(request.kernel.GetPointer()) != nullptr;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelWriter<VInputDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return Superclass::buildProviderName("NullRegistrationKernelWriter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelWriter<VInputDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelWriter<VInputDimensions, VOutputDimensions>::getDescription() const
    {
      return Superclass::buildDescription("NullRegistrationKernelWriter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    structuredData::Element::Pointer NullRegistrationKernelWriter<VInputDimensions, VOutputDimensions>::storeKernel(
      const RequestType& request) const
    {
      if (!this->canHandleRequest(request))
      {
        crgExceptionMacro(core::ServiceException,
                          << "Error: cannot store kernel. Reason: cannot cast to NullRegistrationKernel: "
                          << static_cast<const void*>(request.kernel.GetPointer()));
      }
      return this->createKernelElement("NullRegistrationKernel");
    }
  } // namespace io
} // namespace crg

#endif
