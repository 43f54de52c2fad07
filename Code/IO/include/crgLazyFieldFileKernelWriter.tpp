#ifndef CRG_LAZY_FIELD_FILE_KERNEL_WRITER_TPP
#define CRG_LAZY_FIELD_FILE_KERNEL_WRITER_TPP

#include "crgLazyFieldFileKernelWriter.h"

#include "crgExpandingFieldKernelWriter.h"
#include "crgFieldByFileLoadFunctor.h"
#include "crgFieldFileCopy.h"
#include "crgFileDispatch.h"
#include "crgLazyRegistrationKernel.h"
#include "crgServiceException.h"

#include <algorithm>
#include <cctype>

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool LazyFieldFileKernelWriter<VInputDimensions, VOutputDimensions>::canHandleRequest(
      const RequestType& request) const
    {
      using KernelType = core::LazyRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using FunctorType = core::functors::FieldByFileLoadFunctor<VInputDimensions, VOutputDimensions>;
      const auto* kernel = dynamic_cast<const KernelType*>(request.kernel.GetPointer());
      return kernel != nullptr && !request.expandLazyKernels &&
             dynamic_cast<const FunctorType*>(kernel->getTransformFunctor()) != nullptr;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string LazyFieldFileKernelWriter<VInputDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return Superclass::buildProviderName("LazyFieldFileKernelWriter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string LazyFieldFileKernelWriter<VInputDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string LazyFieldFileKernelWriter<VInputDimensions, VOutputDimensions>::getDescription() const
    {
      return Superclass::buildDescription("LazyFieldFileKernelWriter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    structuredData::Element::Pointer LazyFieldFileKernelWriter<VInputDimensions, VOutputDimensions>::storeExpanded(
      const RequestType& request)
    {
      RequestType expandingRequest = request;
      expandingRequest.expandLazyKernels = true;
      using ExpandingWriterType = ExpandingFieldKernelWriter<VInputDimensions, VOutputDimensions>;
      typename ExpandingWriterType::Pointer expandingWriter = ExpandingWriterType::New();
      return expandingWriter->storeKernel(expandingRequest);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    structuredData::Element::Pointer LazyFieldFileKernelWriter<VInputDimensions, VOutputDimensions>::storeKernel(
      const RequestType& request) const
    {
      using KernelType = core::LazyRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using FunctorType = core::functors::FieldByFileLoadFunctor<VInputDimensions, VOutputDimensions>;

      if (!this->canHandleRequest(request))
      {
        crgExceptionMacro(core::ServiceException, << "Error: cannot store kernel. Reason: cannot handle request.");
      }
      const auto* kernel = dynamic_cast<const KernelType*>(request.kernel.GetPointer());
      if (kernel == nullptr)
      {
        crgExceptionMacro(core::ServiceException,
                          << "Error: cannot store kernel. Reason: cannot cast to LazyRegistrationKernel: "
                          << static_cast<const void*>(request.kernel.GetPointer()));
      }
      if (kernel->transformExists())
      {
        // The field is in memory already: write it from there.
        return storeExpanded(request);
      }
      const auto* functor = dynamic_cast<const FunctorType*>(kernel->getTransformFunctor());
      if (functor == nullptr)
      {
        crgExceptionMacro(core::ServiceException,
                          << "Error: cannot store kernel. Reason: Lazy kernel seems to have no "
                             "FieldByFileLoadFunctor. Kernel: "
                          << static_cast<const void*>(kernel));
      }
      const std::string source = functor->getFieldFilePath();
      std::string extension = core::FileDispatch::getExtension(source);
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (extension == ".mda")
      {
        // Not NRRD content: a byte copy under a ".nrrd" name would be a file
        // no NRRD reader takes, so the field is loaded and written as NRRD.
        return storeExpanded(request);
      }

      structuredData::Element::Pointer kernelElement = this->createKernelElement("ExpandedFieldKernel");
      Superclass::warnAboutFieldFileName(request);
      if (extension != ".nrrd")
      {
        crgExceptionMacro(core::ServiceException,
                          << "Error: cannot store kernel. Reason: Lazy kernel currently only support savely files "
                             "in NRRD or MDA fromat. See the documentation of LazyFieldFileKernelWriter for more "
                             "details. Kernel: "
                          << static_cast<const void*>(kernel));
      }

      const std::string destination = Superclass::getFieldFileWritePath(request);
      if (!isSameFile(source, destination))
      {
        const std::string failure = copyFileChecked(source, destination);
        if (!failure.empty())
        {
          crgExceptionMacro(core::ServiceException,
                            << "Error: cannot store kernel. Reason: cannot copy field file: " << failure
                            << ". Source: " << source << "; destination: " << destination
                            << ". Kernel: " << static_cast<const void*>(kernel));
        }
      }

      kernelElement->addSubElement(
        structuredData::Element::createElement("FieldPath", Superclass::getFieldFileName(request)));
      Superclass::appendNullPoint(*kernelElement, functor->getNullPointUsage(), functor->getNullPoint());
      return kernelElement;
    }
  } // namespace io
} // namespace crg

#endif
