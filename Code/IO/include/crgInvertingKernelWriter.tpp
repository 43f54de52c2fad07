#ifndef CRG_INVERTING_KERNEL_WRITER_TPP
#define CRG_INVERTING_KERNEL_WRITER_TPP

#include "crgInvertingKernelWriter.h"

#include "crgInvertingRegistrationKernel.h"
#include "crgServiceException.h"

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool InvertingKernelWriter<VInputDimensions, VOutputDimensions>::canHandleRequest(const RequestType& request) const
    {
      using KernelType = core::InvertingRegistrationKernel<VInputDimensions, VOutputDimensions>;
      const auto* kernel = dynamic_cast<const KernelType*>(request.kernel.GetPointer());
      return kernel != nullptr && !request.expandLazyKernels && kernel->getSourceKernel() != nullptr &&
             kernel->getSourceKernel() == request.complementaryKernel.GetPointer();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string InvertingKernelWriter<VInputDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return Superclass::buildProviderName("InvertingKernelWriter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string InvertingKernelWriter<VInputDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string InvertingKernelWriter<VInputDimensions, VOutputDimensions>::getDescription() const
    {
      return Superclass::buildDescription("InvertingKernelWriter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    structuredData::Element::Pointer InvertingKernelWriter<VInputDimensions, VOutputDimensions>::storeKernel(
      const RequestType& request) const
    {
      using KernelType = core::InvertingRegistrationKernel<VInputDimensions, VOutputDimensions>;
      if (!this->canHandleRequest(request))
      {
        crgExceptionMacro(core::ServiceException, << "Error: cannot store kernel. Reason: cannot handle request.");
      }
      const auto* kernel = dynamic_cast<const KernelType*>(request.kernel.GetPointer());
      if (kernel == nullptr)
      {
        // Not reachable after acceptance; kept for a writer used on its own.
        crgExceptionMacro(core::ServiceException,
                          << "Error: cannot store kernel. Reason: cannot cast to "
                             "InvertingFieldBasedRegistrationKernel: "
                          << static_cast<const void*>(request.kernel.GetPointer()));
      }

      structuredData::Element::Pointer kernelElement = this->createKernelElement("InvertingKernel");
      const auto representation = kernel->getLargestPossibleRepresentation();
      if (representation.IsNotNull())
      {
        structuredData::Element::Pointer representationElement = representation->streamToStructuredData();
        representationElement->setTag("InverseFieldRepresentation");
        kernelElement->addSubElement(representationElement);
      }
      Superclass::appendNullPoint(*kernelElement, kernel->usesNullPoint(), kernel->getNullPoint());
      return kernelElement;
    }
  } // namespace io
} // namespace crg

#endif
