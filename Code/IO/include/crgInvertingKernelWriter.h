#ifndef CRG_INVERTING_KERNEL_WRITER_H
#define CRG_INVERTING_KERNEL_WRITER_H

#include "crgRegistrationKernelWriterBase.h"

namespace crg
{
  namespace io
  {
    /** Stores an inverting kernel that inverts the registration's other
     * kernel as "InvertingKernel": a reference to that kernel with the grid of
     * the inverse field and the null-point settings; no field is written, the
     * reader computes the inverse again. Accepts only with expansion off.
     * Instances for (3,3), (3,2), (2,3) and (2,2).
     * Thread rule: stateless; any number of threads may share one. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class InvertingKernelWriter : public RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = InvertingKernelWriter<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(InvertingKernelWriter, RegistrationKernelWriterBase);

      using typename Superclass::RequestType;

      /** The kernel is an inverting kernel of the pair, expansion is off and
       * its source kernel is the very object of the complementary kernel. */
      bool canHandleRequest(const RequestType& request) const override;

      /** "InvertingKernelWriter<I,O>" */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      structuredData::Element::Pointer storeKernel(const RequestType& request) const override;

    protected:
      InvertingKernelWriter() = default;
      ~InvertingKernelWriter() override = default;
    };

    extern template class InvertingKernelWriter<3, 3>;
    extern template class InvertingKernelWriter<3, 2>;
    extern template class InvertingKernelWriter<2, 3>;
    extern template class InvertingKernelWriter<2, 2>;
  } // namespace io
} // namespace crg

#endif
