#ifndef CRG_FIELD_KERNEL_LOADER_H
#define CRG_FIELD_KERNEL_LOADER_H

#include "crgFieldKernelLoaderBase.h"

namespace crg
{
  namespace io
  {
    /** Loads stored "ExpandedFieldKernel" kernels between D-dimensional spaces
     * at once: the field file named by "FieldPath" is read inside loadKernel
     * into a pre-cached kernel holding the displacement-field transform with
     * the stored null-point settings. Accepts matching requests whatever their
     * lazy-loading wish. Instances <2,2> and <3,3>.
     * Thread rule: stateless; any number of threads may share one. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class FieldKernelLoader : public FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = FieldKernelLoader<VInputDimensions, VOutputDimensions>;
      using Superclass = FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(FieldKernelLoader, FieldKernelLoaderBase);

      using typename Superclass::RequestType;
      using typename Superclass::LoadedKernelPointer;
      using typename Superclass::NullPointType;

      /** Kernel type "ExpandedFieldKernel" with both dimensions D. */
      bool canHandleRequest(const RequestType& request) const override;

      /** "FieldKernelLoader<D,D>" */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      /** The pre-cached field kernel; the field file is read now. */
      LoadedKernelPointer loadKernel(const RequestType& request) const override;

    protected:
      FieldKernelLoader() = default;
      ~FieldKernelLoader() override = default;
    };

    extern template class FieldKernelLoader<2, 2>;
    extern template class FieldKernelLoader<3, 3>;
  } // namespace io
} // namespace crg

#endif
