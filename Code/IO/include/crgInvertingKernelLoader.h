#ifndef CRG_INVERTING_KERNEL_LOADER_H
#define CRG_INVERTING_KERNEL_LOADER_H

#include "crgFieldKernelLoaderBase.h"

namespace crg
{
  namespace io
  {
    /** Loads stored "InvertingKernel" (or "InvertingFieldKernel") kernels
     * between D-dimensional spaces: the kernel is the inverse of the other,
     * already loaded kernel of the registration (the request's complementary
     * kernel), built by the framework's inverse kernel generator with the
     * stored null-point settings and optional "InverseFieldRepresentation".
     * Without the lazy-loading wish the inverse is computed inside loadKernel,
     * otherwise on its first use. Instances <2,2> and <3,3>.
     * Thread rule: stateless; loadKernel looks up the kernel-inverter stack
     * and so must not run under the loader stack's locks. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class InvertingKernelLoader : public FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = InvertingKernelLoader<VInputDimensions, VOutputDimensions>;
      using Superclass = FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(InvertingKernelLoader, FieldKernelLoaderBase);

      using typename Superclass::RequestType;
      using typename Superclass::LoadedKernelPointer;
      using typename Superclass::NullPointType;

      /** Kernel type "InvertingKernel" or "InvertingFieldKernel" with both
       * dimensions D, and the request carries a complementary kernel. */
      bool canHandleRequest(const RequestType& request) const override;

      /** "InvertingKernelLoader<D,D>" */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      /** The inverse of the complementary kernel, which must map between
       * D-dimensional spaces. */
      LoadedKernelPointer loadKernel(const RequestType& request) const override;

    protected:
      InvertingKernelLoader() = default;
      ~InvertingKernelLoader() override = default;
    };

    extern template class InvertingKernelLoader<2, 2>;
    extern template class InvertingKernelLoader<3, 3>;
  } // namespace io
} // namespace crg

#endif
