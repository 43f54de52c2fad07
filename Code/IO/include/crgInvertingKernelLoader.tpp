#ifndef CRG_INVERTING_KERNEL_LOADER_TPP
#define CRG_INVERTING_KERNEL_LOADER_TPP

#include "crgInvertingKernelLoader.h"

#include "crgFieldRepresentationDescriptor.h"
#include "crgImageFileGuard.h"
#include "crgInverseRegistrationKernelGenerator.h"
#include "crgNullRegistrationKernel.h"
#include "crgRegistrationKernelBase.h"
#include "crgServiceException.h"

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool InvertingKernelLoader<VInputDimensions, VOutputDimensions>::canHandleRequest(
      const RequestType& request) const
    {
      if (request.kernelElement.IsNull())
      {
        return false;
      }
      const structuredData::Element& element = *request.kernelElement;
      if (!RegistrationKernelLoaderBase::hasKernelType(element, "InvertingKernel") &&
          !RegistrationKernelLoaderBase::hasKernelType(element, "InvertingFieldKernel"))
      {
        return false;
      }
      return Superclass::canHandleRequest(request) && request.complementaryKernel.IsNotNull();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string InvertingKernelLoader<VInputDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return RegistrationKernelLoaderBase::buildProviderName("InvertingKernelLoader", VInputDimensions,
                                                             VOutputDimensions);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string InvertingKernelLoader<VInputDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string InvertingKernelLoader<VInputDimensions, VOutputDimensions>::getDescription() const
    {
      return RegistrationKernelLoaderBase::buildDescription("InvertingKernelLoader", VInputDimensions,
                                                            VOutputDimensions);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto InvertingKernelLoader<VInputDimensions, VOutputDimensions>::loadKernel(const RequestType& request) const
      -> LoadedKernelPointer
    {
      // The complementary kernel maps the other way; its inverse maps from I
      // to O like the kernel described here.
      using SourceKernelType = core::RegistrationKernelBase<VOutputDimensions, VInputDimensions>;
      using GeneratorType = core::InverseRegistrationKernelGenerator<VOutputDimensions, VInputDimensions>;
      using InverseRepresentationType = core::FieldRepresentationDescriptor<VInputDimensions>;

      if (!this->canHandleRequest(request))
      {
        crgExceptionMacro(core::ServiceException, << "Error: cannot load kernel. Reason: cannot handle request.");
      }
      const auto* sourceKernel = dynamic_cast<const SourceKernelType*>(request.complementaryKernel.GetPointer());
      if (sourceKernel == nullptr)
      {
        crgExceptionMacro(core::ServiceException,
                          << "Error: cannot load kernel. Reason: complementary/source kernel has not the correct "
                             "dimensionality.");
      }

      typename InverseRepresentationType::Pointer inverseRepresentation;
      const structuredData::Element* representationElement =
        RegistrationKernelLoaderBase::findChild(*request.kernelElement, "InverseFieldRepresentation");
      if (representationElement != nullptr)
      {
        inverseRepresentation = InverseRepresentationType::New();
        inverseRepresentation->streamFromStructuredData(representationElement);

        // The field of the inverse is allocated from this grid; a grid from
        // the file that the machine cannot hold is refused before that.
        const double points = inverseRepresentation->computeGridPointTotal();
        const std::string source = representationElement->attributeExists("sdInternal:SourceURI")
                                     ? representationElement->getAttribute("sdInternal:SourceURI")
                                     : std::string("(registration file)");
        core::checkFileDataFitsMemory(points * VOutputDimensions * sizeof(double), source,
                                      "The field of the inverse kernel");
      }

      NullPointType nullPoint;
      const bool useNullPoint = this->hasNullPoint(request, nullPoint);

      typename GeneratorType::Pointer generator = GeneratorType::New();
      generator->setNullPointUsage(useNullPoint);
      generator->setNullPoint(nullPoint);

      const auto sourceRepresentation = sourceKernel->getLargestPossibleRepresentation();
      auto inverseKernel =
        generator->generateInverse(*sourceKernel, sourceRepresentation.GetPointer(), inverseRepresentation.GetPointer());

      // The inverse of a null kernel is a null kernel, which has nothing to
      // compute (and refuses to be asked).
      const bool isNullKernel =
        dynamic_cast<const core::NullRegistrationKernel<VInputDimensions, VOutputDimensions>*>(
          inverseKernel.GetPointer()) != nullptr;
      if (!request.preferLazyLoading && !isNullKernel)
      {
        inverseKernel->precomputeKernel();
      }
      return LoadedKernelPointer(inverseKernel.GetPointer());
    }
  } // namespace io
} // namespace crg

#endif
