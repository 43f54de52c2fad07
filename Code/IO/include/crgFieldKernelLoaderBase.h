#ifndef CRG_FIELD_KERNEL_LOADER_BASE_H
#define CRG_FIELD_KERNEL_LOADER_BASE_H

#include "crgRegistrationKernelLoaderBase.h"

#include "itkPoint.h"

#include <string>

namespace crg
{
  namespace io
  {
    /** What the loaders of stored field kernels (and of inverting kernels)
     * share between D-dimensional spaces: the dimension test, the field path
     * resolved against the registration file's directory, the null-point
     * settings and adding a kernel to a registration. Abstract.
     * Thread rule: stateless; all operations are const. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class FieldKernelLoaderBase : public RegistrationKernelLoaderBase
    {
    public:
      static_assert(VInputDimensions == VOutputDimensions, "field kernels map between spaces of equal dimension");

      using Self = FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelLoaderBase;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(FieldKernelLoaderBase, RegistrationKernelLoaderBase);

      using typename Superclass::RequestType;
      using typename Superclass::LoadedKernelBaseType;
      using typename Superclass::LoadedKernelPointer;
      using typename Superclass::RegistrationPointer;
      using NullPointType = itk::Point<double, VOutputDimensions>;

      /** The dimension test only: "InputDimensions" and "OutputDimensions"
       * present and equal to the loader's dimensions. */
      bool canHandleRequest(const RequestType& request) const override;

      void addAsInverseKernel(LoadedKernelBaseType* kernel, RegistrationPointer& registration) const override;
      void addAsDirectKernel(LoadedKernelBaseType* kernel, RegistrationPointer& registration) const override;

      /** The text of the first "FieldPath" child; for an element read from a
       * file, resolved against that file's directory ("." and ".." collapsed,
       * absolute paths kept). Throws crg::core::ServiceException without
       * "FieldPath". */
      std::string getFilePath(const RequestType& request) const;

      /** The null-point usage ("UseNullPoint", else "UseNullVector"; one is
       * required) and the null point ("NullPoint", else "NullVector", else the
       * origin) written into nullPoint. A malformed point throws
       * crg::core::ServiceException, also when the usage is false. */
      bool hasNullPoint(const RequestType& request, NullPointType& nullPoint) const;

    protected:
      FieldKernelLoaderBase() = default;
      ~FieldKernelLoaderBase() override = default;
    };

    extern template class FieldKernelLoaderBase<2, 2>;
    extern template class FieldKernelLoaderBase<3, 3>;
  } // namespace io
} // namespace crg

#endif
