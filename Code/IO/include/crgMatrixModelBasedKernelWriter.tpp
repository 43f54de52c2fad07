#ifndef CRG_MATRIX_MODEL_BASED_KERNEL_WRITER_TPP
#define CRG_MATRIX_MODEL_BASED_KERNEL_WRITER_TPP

#include "crgMatrixModelBasedKernelWriter.h"

#include "crgPreCachedRegistrationKernel.h"
#include "crgSDITKStreamingHelper.h"
#include "crgServiceException.h"

#include <locale>
#include <sstream>

namespace crg
{
  namespace io
  {
    namespace matrixWriting
    {
      /** The values in the stream's default format (6 significant digits),
       * each followed by one blank, under the classic locale. */
      template <class TValues>
      std::string readableText(const TValues& values, unsigned int count)
      {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        for (unsigned int i = 0; i < count; ++i)
        {
          text << values(i) << " ";
        }
        return text.str();
      }
    } // namespace matrixWriting

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool MatrixModelBasedKernelWriter<VInputDimensions, VOutputDimensions>::canHandleRequest(
      const RequestType& request) const
    {
      using KernelType = core::PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>;
      const auto* kernel = dynamic_cast<const KernelType*>(request.kernel.GetPointer());
      if (kernel == nullptr)
      {
        return false;
      }
      typename KernelType::MatrixType matrix;
      matrix.Fill(0.0);
      typename KernelType::OffsetType offset;
      return kernel->getAffineMatrixDecomposition(matrix, offset);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string MatrixModelBasedKernelWriter<VInputDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return Superclass::buildProviderName("MatrixModelBasedKernelWriter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string MatrixModelBasedKernelWriter<VInputDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string MatrixModelBasedKernelWriter<VInputDimensions, VOutputDimensions>::getDescription() const
    {
      return Superclass::buildDescription("MatrixModelBasedKernelWriter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    structuredData::Element::Pointer MatrixModelBasedKernelWriter<VInputDimensions, VOutputDimensions>::storeKernel(
      const RequestType& request) const
    {
      using KernelType = core::PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>;
      const auto* kernel = dynamic_cast<const KernelType*>(request.kernel.GetPointer());
      if (kernel == nullptr)
      {
        crgExceptionMacro(core::ServiceException,
                          << "Error: cannot store kernel. Reason: cannot cast to ModelBasedKernel: "
                          << static_cast<const void*>(request.kernel.GetPointer()));
      }
      const typename KernelType::TransformConstPointer model = kernel->getTransformModel();
      if (model.IsNull())
      {
        crgExceptionMacro(core::ServiceException,
                          << "Error: cannot store kernel. Reason: Kernel seems to have no valid transform model "
                             "instance. Kernel: "
                          << static_cast<const void*>(kernel));
      }
      typename KernelType::MatrixType matrix;
      matrix.Fill(0.0);
      typename KernelType::OffsetType offset;
      if (!kernel->getAffineMatrixDecomposition(matrix, offset))
      {
        crgExceptionMacro(core::ServiceException,
                          << "Error: cannot store kernel. Reason: Kernel has no valid matrix decompostion. Kernel: "
                          << static_cast<const void*>(kernel));
      }

      structuredData::Element::Pointer kernelElement = this->createKernelElement("MatrixModelKernel");

      structuredData::Element::Pointer matrixElement = structuredData::streamITKMatrixToSD(matrix);
      matrixElement->setTag("Matrix");
      kernelElement->addSubElement(matrixElement);
      const auto matrixEntry = [&matrix](unsigned int i) {
        return matrix[i / VInputDimensions][i % VInputDimensions];
      };
      kernelElement->addSubElement(structuredData::Element::createElement(
        "MatrixStr", matrixWriting::readableText(matrixEntry, VOutputDimensions * VInputDimensions)));

      structuredData::Element::Pointer offsetElement = structuredData::streamITKFixedArrayToSD(offset);
      offsetElement->setTag("Offset");
      kernelElement->addSubElement(offsetElement);
      const auto offsetEntry = [&offset](unsigned int i) { return offset[i]; };
      kernelElement->addSubElement(
        structuredData::Element::createElement("OffsetStr", matrixWriting::readableText(offsetEntry, VOutputDimensions)));
      return kernelElement;
    }
  } // namespace io
} // namespace crg

#endif
