#ifndef CRG_LAZY_FILE_FIELD_KERNEL_LOADER_TPP
#define CRG_LAZY_FILE_FIELD_KERNEL_LOADER_TPP

#include "crgLazyFileFieldKernelLoader.h"

#include "crgFieldByFileLoadFunctor.h"
#include "crgLazyRegistrationKernel.h"
#include "crgServiceException.h"

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool LazyFileFieldKernelLoader<VInputDimensions, VOutputDimensions>::canHandleRequest(
      const RequestType& request) const
    {
      return request.kernelElement.IsNotNull() &&
             RegistrationKernelLoaderBase::hasKernelType(*request.kernelElement, "ExpandedFieldKernel") &&
             request.preferLazyLoading && Superclass::canHandleRequest(request);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string LazyFileFieldKernelLoader<VInputDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return RegistrationKernelLoaderBase::buildProviderName("LazyFileFieldKernelLoader", VInputDimensions,
                                                             VOutputDimensions);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string LazyFileFieldKernelLoader<VInputDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string LazyFileFieldKernelLoader<VInputDimensions, VOutputDimensions>::getDescription() const
    {
      return RegistrationKernelLoaderBase::buildDescription("LazyFileFieldKernelLoader", VInputDimensions,
                                                            VOutputDimensions);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto LazyFileFieldKernelLoader<VInputDimensions, VOutputDimensions>::loadKernel(const RequestType& request) const
      -> LoadedKernelPointer
    {
      using KernelType = core::LazyRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using FunctorType = core::functors::FieldByFileLoadFunctor<VInputDimensions, VOutputDimensions>;

      if (!this->canHandleRequest(request))
      {
        crgExceptionMacro(core::ServiceException, << "Error: cannot load kernel. Reason: cannot handle request.");
      }
      const std::string filePath = this->getFilePath(request);
      NullPointType nullPoint;
      const bool useNullPoint = this->hasNullPoint(request, nullPoint);

      typename KernelType::Pointer kernel = KernelType::New();
      // Only the header: the grid tells the kernel's extent before the field
      // itself is needed.
      const auto representation = core::createFieldRepresentationOfMetaImageFile<VInputDimensions>(filePath);
      typename FunctorType::Pointer functor = FunctorType::New(filePath, representation);
      functor->setNullPointUsage(useNullPoint);
      functor->setNullPoint(nullPoint);

      kernel->setTransformFunctor(functor);
      return LoadedKernelPointer(kernel.GetPointer());
    }
  } // namespace io
} // namespace crg

#endif
