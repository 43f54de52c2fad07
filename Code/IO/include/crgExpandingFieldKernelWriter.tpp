#ifndef CRG_EXPANDING_FIELD_KERNEL_WRITER_TPP
#define CRG_EXPANDING_FIELD_KERNEL_WRITER_TPP

#include "crgExpandingFieldKernelWriter.h"

#include "crgFieldDecomposer.h"
#include "crgFieldGeneration.h"
#include "crgLazyRegistrationKernel.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgServiceException.h"

#include "itkImageFileWriter.h"

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool ExpandingFieldKernelWriter<VInputDimensions, VOutputDimensions>::canHandleRequest(
      const RequestType& request) const
    {
      using PreCachedKernelType = core::PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using LazyKernelType = core::LazyRegistrationKernel<VInputDimensions, VOutputDimensions>;
      const auto* kernel = request.kernel.GetPointer();
      return dynamic_cast<const PreCachedKernelType*>(kernel) != nullptr ||
             (request.expandLazyKernels && dynamic_cast<const LazyKernelType*>(kernel) != nullptr);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string ExpandingFieldKernelWriter<VInputDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return Superclass::buildProviderName("ExpandingFieldKernelWriter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string ExpandingFieldKernelWriter<VInputDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string ExpandingFieldKernelWriter<VInputDimensions, VOutputDimensions>::getDescription() const
    {
      return Superclass::buildDescription("ExpandingFieldKernelWriter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    structuredData::Element::Pointer ExpandingFieldKernelWriter<VInputDimensions, VOutputDimensions>::storeKernel(
      const RequestType& request) const
    {
      using KernelType = core::RegistrationKernel<VInputDimensions, VOutputDimensions>;
      using DecomposerType = core::FieldDecomposer<VInputDimensions, VOutputDimensions>;
      using FieldType = typename DecomposerType::FieldType;

      if (!this->canHandleRequest(request))
      {
        crgExceptionMacro(core::ServiceException, << "Error: cannot store kernel. Reason: cannot handle request.");
      }
      const auto* kernel = dynamic_cast<const KernelType*>(request.kernel.GetPointer());
      if (kernel == nullptr)
      {
        crgExceptionMacro(core::ServiceException,
                          << "Error: cannot store kernel. Reason: cannot cast to FieldBasedKernel: "
                          << static_cast<const void*>(request.kernel.GetPointer()));
      }
      // A lazy kernel generates its transform here.
      const typename KernelType::TransformConstPointer transform = kernel->getTransformModel();
      if (transform.IsNull())
      {
        crgExceptionMacro(core::ServiceException,
                          << "Error: cannot store kernel. Reason: Kernel seems to have no valid transform model. "
                             "Kernel: "
                          << static_cast<const void*>(kernel));
      }

      structuredData::Element::Pointer kernelElement = this->createKernelElement("ExpandedFieldKernel");
      Superclass::warnAboutFieldFileName(request);

      typename FieldType::ConstPointer field;
      if (!DecomposerType::decomposeTransform(transform, field))
      {
        const auto representation = kernel->getLargestPossibleRepresentation();
        field = core::generateFieldFromTransform<VInputDimensions, VOutputDimensions>(transform,
                                                                                      representation.GetPointer());
      }

      using WriterType = itk::ImageFileWriter<FieldType>;
      typename WriterType::Pointer writer = WriterType::New();
      writer->SetFileName(Superclass::getFieldFileWritePath(request));
      writer->SetInput(field);
      writer->SetUseCompression(true);
      writer->Update();

      kernelElement->addSubElement(
        structuredData::Element::createElement("FieldPath", Superclass::getFieldFileName(request)));
      Superclass::appendNullPoint(*kernelElement, kernel->usesNullPoint(), kernel->getNullPoint());
      return kernelElement;
    }
  } // namespace io
} // namespace crg

#endif
