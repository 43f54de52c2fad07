#ifndef CRG_NULL_REGISTRATION_KERNEL_LOADER_H
#define CRG_NULL_REGISTRATION_KERNEL_LOADER_H

#include "crgRegistrationKernelLoaderBase.h"

namespace crg
{
  namespace io
  {
    /** Loads stored "NullRegistrationKernel" kernels from I to O dimensions
     * into null kernels. The only loader family between spaces of different
     * dimension (instances <2,2>, <2,3>, <3,3>, <3,2>).
     * Thread rule: stateless; any number of threads may share one. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class NullRegistrationKernelLoader : public RegistrationKernelLoaderBase
    {
    public:
      using Self = NullRegistrationKernelLoader<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelLoaderBase;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(NullRegistrationKernelLoader, RegistrationKernelLoaderBase);

      using typename Superclass::RequestType;
      using typename Superclass::LoadedKernelBaseType;
      using typename Superclass::LoadedKernelPointer;
      using typename Superclass::RegistrationPointer;

      /** Kernel type "NullRegistrationKernel" with dimensions I and O. */
      bool canHandleRequest(const RequestType& request) const override;

      /** "NullRegistrationKernelLoader<I,O>" */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      /** A new null kernel from I to O. */
      LoadedKernelPointer loadKernel(const RequestType& request) const override;

      void addAsInverseKernel(LoadedKernelBaseType* kernel, RegistrationPointer& registration) const override;
      void addAsDirectKernel(LoadedKernelBaseType* kernel, RegistrationPointer& registration) const override;

    protected:
      NullRegistrationKernelLoader() = default;
      ~NullRegistrationKernelLoader() override = default;
    };

    extern template class NullRegistrationKernelLoader<2, 2>;
    extern template class NullRegistrationKernelLoader<2, 3>;
    extern template class NullRegistrationKernelLoader<3, 3>;
    extern template class NullRegistrationKernelLoader<3, 2>;
  } // namespace io
} // namespace crg

#endif
