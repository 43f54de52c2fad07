#ifndef CRG_MATRIX_MODEL_BASED_KERNEL_LOADER_TPP
#define CRG_MATRIX_MODEL_BASED_KERNEL_LOADER_TPP

#include "crgMatrixModelBasedKernelLoader.h"
#include "crgRegistrationKernelLoaderBase.tpp"

#include "crgPreCachedRegistrationKernel.h"
#include "crgSDITKStreamingHelper.h"
#include "crgServiceException.h"

#include "itkAffineTransform.h"

namespace crg
{
  namespace io
  {
    template <unsigned int VDimension>
    bool MatrixModelBasedKernelLoader<VDimension>::canHandleRequest(const RequestType& request) const
    {
      if (request.kernelElement.IsNull())
      {
        return false;
      }
      const structuredData::Element& element = *request.kernelElement;
      return hasDimensions(element, VDimension, VDimension) && hasKernelType(element, "MatrixModelKernel");
    }

    template <unsigned int VDimension>
    std::string MatrixModelBasedKernelLoader<VDimension>::getStaticProviderName()
    {
      return buildProviderName("MatrixModelBasedKernelLoader", VDimension, VDimension);
    }

    template <unsigned int VDimension>
    std::string MatrixModelBasedKernelLoader<VDimension>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VDimension>
    std::string MatrixModelBasedKernelLoader<VDimension>::getDescription() const
    {
      return buildDescription("MatrixModelBasedKernelLoader", VDimension, VDimension);
    }

    template <unsigned int VDimension>
    auto MatrixModelBasedKernelLoader<VDimension>::loadKernel(const RequestType& request) const
      -> LoadedKernelPointer
    {
      using TransformType = itk::AffineTransform<double, VDimension>;
      using MatrixType = typename TransformType::MatrixType;
      using OffsetType = typename TransformType::OutputVectorType;
      using KernelType = core::PreCachedRegistrationKernel<VDimension, VDimension>;

      if (!this->canHandleRequest(request))
      {
        crgExceptionMacro(core::ServiceException, << "Error: cannot load kernel. Reason: cannot handle request.");
      }
      const structuredData::Element& element = *request.kernelElement;

      const structuredData::Element* matrixElement = findChild(element, "Matrix");
      if (matrixElement == nullptr)
      {
        crgExceptionMacro(core::ServiceException, << "Error: cannot load kernel. Reason: no matrix found.");
      }
      MatrixType matrix;
      try
      {
        matrix = structuredData::streamSDToITKMatrix<MatrixType>(matrixElement);
      }
      catch (const core::ExceptionObject& e)
      {
        crgExceptionMacro(core::ServiceException, << e.GetDescription());
      }

      const structuredData::Element* offsetElement = findChild(element, "Offset");
      if (offsetElement == nullptr)
      {
        crgExceptionMacro(core::ServiceException, << "Error: cannot load kernel. Reason: no offset found.");
      }
      OffsetType offset;
      try
      {
        offset = structuredData::streamSDToITKFixedArray<OffsetType>(offsetElement);
      }
      catch (const core::ExceptionObject& e)
      {
        crgExceptionMacro(core::ServiceException, << e.GetDescription());
      }

      typename KernelType::Pointer kernel = KernelType::New();
      typename TransformType::Pointer transform = TransformType::New();
      transform->SetMatrix(matrix);
      transform->SetOffset(offset);
      kernel->setTransformModel(transform);
      return LoadedKernelPointer(kernel.GetPointer());
    }

    template <unsigned int VDimension>
    void MatrixModelBasedKernelLoader<VDimension>::addAsInverseKernel(LoadedKernelBaseType* kernel,
                                                                      RegistrationPointer& registration) const
    {
      this->template addKernelAsInverse<VDimension, VDimension>(kernel, registration);
    }

    template <unsigned int VDimension>
    void MatrixModelBasedKernelLoader<VDimension>::addAsDirectKernel(LoadedKernelBaseType* kernel,
                                                                     RegistrationPointer& registration) const
    {
      this->template addKernelAsDirect<VDimension, VDimension>(kernel, registration);
    }
  } // namespace io
} // namespace crg

#endif
