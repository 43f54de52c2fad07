#ifndef CRG_EXPANDING_FIELD_KERNEL_WRITER_H
#define CRG_EXPANDING_FIELD_KERNEL_WRITER_H

#include "crgRegistrationKernelWriterBase.h"

namespace crg
{
  namespace io
  {
    /** Stores a kernel as "ExpandedFieldKernel" with a displacement-field
     * file (compressed NRRD, request name + "_field.nrrd"): the transform
     * model's own field when it is a field transform, otherwise the model
     * sampled on the kernel's largest possible representation. Takes every
     * pre-cached kernel and, with expansion on, every lazy kernel (which then
     * generates its transform). Instances for (3,3), (3,2), (2,3) and (2,2).
     * Thread rule: stateless; any number of threads may share one. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class ExpandingFieldKernelWriter : public RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = ExpandingFieldKernelWriter<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(ExpandingFieldKernelWriter, RegistrationKernelWriterBase);

      using typename Superclass::RequestType;

      /** A pre-cached kernel, or a lazy kernel with expansion on. */
      bool canHandleRequest(const RequestType& request) const override;

      /** "ExpandingFieldKernelWriter<I,O>" */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      structuredData::Element::Pointer storeKernel(const RequestType& request) const override;

    protected:
      ExpandingFieldKernelWriter() = default;
      ~ExpandingFieldKernelWriter() override = default;
    };

    extern template class ExpandingFieldKernelWriter<3, 3>;
    extern template class ExpandingFieldKernelWriter<3, 2>;
    extern template class ExpandingFieldKernelWriter<2, 3>;
    extern template class ExpandingFieldKernelWriter<2, 2>;
  } // namespace io
} // namespace crg

#endif
