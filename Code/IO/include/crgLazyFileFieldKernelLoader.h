#ifndef CRG_LAZY_FILE_FIELD_KERNEL_LOADER_H
#define CRG_LAZY_FILE_FIELD_KERNEL_LOADER_H

#include "crgFieldKernelLoaderBase.h"

namespace crg
{
  namespace io
  {
    /** Loads stored "ExpandedFieldKernel" kernels between D-dimensional spaces
     * lazily: loadKernel reads only the header of the field file (its grid)
     * and returns a lazy kernel that reads the field on first use. Accepts
     * only requests that wish lazy loading. Instances <2,2> and <3,3>; their
     * provider names are the keys by which callers remove them from the
     * loader stack to have every field read at once.
     * Thread rule: stateless; any number of threads may share one. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class LazyFileFieldKernelLoader : public FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = LazyFileFieldKernelLoader<VInputDimensions, VOutputDimensions>;
      using Superclass = FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(LazyFileFieldKernelLoader, FieldKernelLoaderBase);

      using typename Superclass::RequestType;
      using typename Superclass::LoadedKernelPointer;
      using typename Superclass::NullPointType;

      /** Kernel type "ExpandedFieldKernel" with both dimensions D, and the
       * request wishes lazy loading. */
      bool canHandleRequest(const RequestType& request) const override;

      /** "LazyFileFieldKernelLoader<D,D>" */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      /** The lazy field kernel; only the field file's header is read now, so
       * the file must still be readable when the kernel is first used. */
      LoadedKernelPointer loadKernel(const RequestType& request) const override;

    protected:
      LazyFileFieldKernelLoader() = default;
      ~LazyFileFieldKernelLoader() override = default;
    };

    extern template class LazyFileFieldKernelLoader<2, 2>;
    extern template class LazyFileFieldKernelLoader<3, 3>;
  } // namespace io
} // namespace crg

#endif
