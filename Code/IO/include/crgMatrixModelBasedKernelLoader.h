#ifndef CRG_MATRIX_MODEL_BASED_KERNEL_LOADER_H
#define CRG_MATRIX_MODEL_BASED_KERNEL_LOADER_H

#include "crgRegistrationKernelLoaderBase.h"

namespace crg
{
  namespace io
  {
    /** Loads stored "MatrixModelKernel" kernels between D-dimensional spaces
     * (a "Matrix" and an "Offset") into pre-cached kernels holding an affine
     * transform x -> M x + o. Instances for D = 2 and D = 3.
     * Thread rule: stateless; any number of threads may share one. */
    template <unsigned int VDimension>
    class MatrixModelBasedKernelLoader : public RegistrationKernelLoaderBase
    {
    public:
      using Self = MatrixModelBasedKernelLoader<VDimension>;
      using Superclass = RegistrationKernelLoaderBase;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(MatrixModelBasedKernelLoader, RegistrationKernelLoaderBase);

      using typename Superclass::RequestType;
      using typename Superclass::LoadedKernelBaseType;
      using typename Superclass::LoadedKernelPointer;
      using typename Superclass::RegistrationPointer;

      /** Kernel type "MatrixModelKernel" with both dimensions D. */
      bool canHandleRequest(const RequestType& request) const override;

      /** "MatrixModelBasedKernelLoader<D,D>" */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      /** The pre-cached affine kernel. A missing or malformed "Matrix" or
       * "Offset" (wrong count, index out of range or named twice, value that
       * is no number) throws crg::core::ServiceException. */
      LoadedKernelPointer loadKernel(const RequestType& request) const override;

      void addAsInverseKernel(LoadedKernelBaseType* kernel, RegistrationPointer& registration) const override;
      void addAsDirectKernel(LoadedKernelBaseType* kernel, RegistrationPointer& registration) const override;

    protected:
      MatrixModelBasedKernelLoader() = default;
      ~MatrixModelBasedKernelLoader() override = default;
    };

    extern template class MatrixModelBasedKernelLoader<2>;
    extern template class MatrixModelBasedKernelLoader<3>;
  } // namespace io
} // namespace crg

#endif
