#ifndef CRG_NULL_REGISTRATION_KERNEL_LOADER_TPP
#define CRG_NULL_REGISTRATION_KERNEL_LOADER_TPP

#include "crgNullRegistrationKernelLoader.h"
#include "crgRegistrationKernelLoaderBase.tpp"

#include "crgNullRegistrationKernel.h"
#include "crgServiceException.h"

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool NullRegistrationKernelLoader<VInputDimensions, VOutputDimensions>::canHandleRequest(
      const RequestType& request) const
    {
      if (request.kernelElement.IsNull())
      {
        return false;
      }
      const structuredData::Element& element = *request.kernelElement;
      return hasDimensions(element, VInputDimensions, VOutputDimensions) &&
             hasKernelType(element, "NullRegistrationKernel");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelLoader<VInputDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return buildProviderName("NullRegistrationKernelLoader", VInputDimensions, VOutputDimensions);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelLoader<VInputDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string NullRegistrationKernelLoader<VInputDimensions, VOutputDimensions>::getDescription() const
    {
      return buildDescription("NullRegistrationKernelLoader", VInputDimensions, VOutputDimensions);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto NullRegistrationKernelLoader<VInputDimensions, VOutputDimensions>::loadKernel(
      const RequestType& request) const -> LoadedKernelPointer
    {
      if (!this->canHandleRequest(request))
      {
        crgExceptionMacro(core::ServiceException, << "Error: cannot load kernel. Reason: cannot handle request.");
      }
      auto kernel = core::NullRegistrationKernel<VInputDimensions, VOutputDimensions>::New();
      return LoadedKernelPointer(kernel.GetPointer());
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void NullRegistrationKernelLoader<VInputDimensions, VOutputDimensions>::addAsInverseKernel(
      LoadedKernelBaseType* kernel, RegistrationPointer& registration) const
    {
      this->template addKernelAsInverse<VInputDimensions, VOutputDimensions>(kernel, registration);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void NullRegistrationKernelLoader<VInputDimensions, VOutputDimensions>::addAsDirectKernel(
      LoadedKernelBaseType* kernel, RegistrationPointer& registration) const
    {
      this->template addKernelAsDirect<VInputDimensions, VOutputDimensions>(kernel, registration);
    }
  } // namespace io
} // namespace crg

#endif
