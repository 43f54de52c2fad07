#ifndef CRG_NULL_REGISTRATION_KERNEL_WRITER_H
#define CRG_NULL_REGISTRATION_KERNEL_WRITER_H

#include "crgRegistrationKernelWriterBase.h"

namespace crg
{
  namespace io
  {
    /** Stores null kernels (kernels without mapping) as
     * "NullRegistrationKernel": the common start of a kernel element and
     * nothing more. Instances for (3,3), (3,2), (2,3) and (2,2).
     * Thread rule: stateless; any number of threads may share one. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class NullRegistrationKernelWriter : public RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = NullRegistrationKernelWriter<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(NullRegistrationKernelWriter, RegistrationKernelWriterBase);

      using typename Superclass::RequestType;

      /** The kernel is a null kernel of the pair. */
      bool canHandleRequest(const RequestType& request) const override;

      /** "NullRegistrationKernelWriter<I,O>" */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      structuredData::Element::Pointer storeKernel(const RequestType& request) const override;

    protected:
      NullRegistrationKernelWriter() = default;
      ~NullRegistrationKernelWriter() override = default;
    };

    extern template class NullRegistrationKernelWriter<3, 3>;
    extern template class NullRegistrationKernelWriter<3, 2>;
    extern template class NullRegistrationKernelWriter<2, 3>;
    extern template class NullRegistrationKernelWriter<2, 2>;
  } // namespace io
} // namespace crg

#endif
