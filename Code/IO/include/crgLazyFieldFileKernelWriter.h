#ifndef CRG_LAZY_FIELD_FILE_KERNEL_WRITER_H
#define CRG_LAZY_FIELD_FILE_KERNEL_WRITER_H

#include "crgRegistrationKernelWriterBase.h"

namespace crg
{
  namespace io
  {
    /** Stores a lazy kernel that loads its field from a file, with expansion
     * off, as "ExpandedFieldKernel" without loading the field: an ".nrrd"
     * source is copied (checked) under the request's field file name; a
     * source that is that very file is left in place. A kernel whose field
     * was loaded already, and an ".mda" source (not NRRD content), are
     * written from the kernel by a new ExpandingFieldKernelWriter. Instances
     * for (3,3), (3,2), (2,3) and (2,2).
     * Thread rule: stateless; any number of threads may share one. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class LazyFieldFileKernelWriter : public RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = LazyFieldFileKernelWriter<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(LazyFieldFileKernelWriter, RegistrationKernelWriterBase);

      using typename Superclass::RequestType;

      /** A lazy kernel of the pair with a field-file functor, expansion off. */
      bool canHandleRequest(const RequestType& request) const override;

      /** "LazyFieldFileKernelWriter<I,O>" */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      /** A missing or unreadable source, or a failed copy, throws
       * crg::core::ServiceException naming the source. */
      structuredData::Element::Pointer storeKernel(const RequestType& request) const override;

    protected:
      LazyFieldFileKernelWriter() = default;
      ~LazyFieldFileKernelWriter() override = default;

    private:
      /** The request with expansion on, stored by a new expanding writer. */
      static structuredData::Element::Pointer storeExpanded(const RequestType& request);
    };

    extern template class LazyFieldFileKernelWriter<3, 3>;
    extern template class LazyFieldFileKernelWriter<3, 2>;
    extern template class LazyFieldFileKernelWriter<2, 3>;
    extern template class LazyFieldFileKernelWriter<2, 2>;
  } // namespace io
} // namespace crg

#endif
