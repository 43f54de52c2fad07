#ifndef CRG_FIELD_KERNEL_LOADER_TPP
#define CRG_FIELD_KERNEL_LOADER_TPP

#include "crgFieldKernelLoader.h"

#include "crgFieldByFileLoadFunctor.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgServiceException.h"

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool FieldKernelLoader<VInputDimensions, VOutputDimensions>::canHandleRequest(const RequestType& request) const
    {
      return request.kernelElement.IsNotNull() &&
             RegistrationKernelLoaderBase::hasKernelType(*request.kernelElement, "ExpandedFieldKernel") &&
             Superclass::canHandleRequest(request);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string FieldKernelLoader<VInputDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return RegistrationKernelLoaderBase::buildProviderName("FieldKernelLoader", VInputDimensions,
                                                             VOutputDimensions);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string FieldKernelLoader<VInputDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string FieldKernelLoader<VInputDimensions, VOutputDimensions>::getDescription() const
    {
      return RegistrationKernelLoaderBase::buildDescription("FieldKernelLoader", VInputDimensions,
                                                            VOutputDimensions);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto FieldKernelLoader<VInputDimensions, VOutputDimensions>::loadKernel(const RequestType& request) const
      -> LoadedKernelPointer
    {
      using KernelType = core::PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using FunctorType = core::functors::FieldByFileLoadFunctor<VInputDimensions, VOutputDimensions>;

      if (!this->canHandleRequest(request))
      {
        crgExceptionMacro(core::ServiceException, << "Error: cannot load kernel. Reason: cannot handle request.");
      }
      const std::string filePath = this->getFilePath(request);
      NullPointType nullPoint;
      const bool useNullPoint = this->hasNullPoint(request, nullPoint);

      typename KernelType::Pointer kernel = KernelType::New();
      typename FunctorType::Pointer functor = FunctorType::New(filePath, nullptr);
      functor->setNullPointUsage(useNullPoint);
      functor->setNullPoint(nullPoint);

      typename FunctorType::TransformModelPointer transform = functor->generateTransform();
      kernel->setTransformModel(transform);
      return LoadedKernelPointer(kernel.GetPointer());
    }
  } // namespace io
} // namespace crg

#endif
