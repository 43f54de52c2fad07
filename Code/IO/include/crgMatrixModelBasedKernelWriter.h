#ifndef CRG_MATRIX_MODEL_BASED_KERNEL_WRITER_H
#define CRG_MATRIX_MODEL_BASED_KERNEL_WRITER_H

#include "crgRegistrationKernelWriterBase.h"

namespace crg
{
  namespace io
  {
    /** Stores pre-cached kernels whose transform model has an affine
     * decomposition as "MatrixModelKernel": the matrix (O rows, I columns) and
     * the offset, each as a value list with 10 significant digits plus a
     * readable text form ("MatrixStr", "OffsetStr"). Numbers are written
     * independently of the process locale. Instances for (3,3), (3,2), (2,3)
     * and (2,2).
     * Thread rule: stateless; any number of threads may share one. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class MatrixModelBasedKernelWriter : public RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = MatrixModelBasedKernelWriter<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(MatrixModelBasedKernelWriter, RegistrationKernelWriterBase);

      using typename Superclass::RequestType;

      /** The kernel is a pre-cached kernel of the pair whose transform model
       * decomposes into matrix and offset. */
      bool canHandleRequest(const RequestType& request) const override;

      /** "MatrixModelBasedKernelWriter<I,O>" */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      structuredData::Element::Pointer storeKernel(const RequestType& request) const override;

    protected:
      MatrixModelBasedKernelWriter() = default;
      ~MatrixModelBasedKernelWriter() override = default;
    };

    extern template class MatrixModelBasedKernelWriter<3, 3>;
    extern template class MatrixModelBasedKernelWriter<3, 2>;
    extern template class MatrixModelBasedKernelWriter<2, 3>;
    extern template class MatrixModelBasedKernelWriter<2, 2>;
  } // namespace io
} // namespace crg

#endif
