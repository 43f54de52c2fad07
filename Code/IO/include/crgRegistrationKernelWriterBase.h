#ifndef CRG_REGISTRATION_KERNEL_WRITER_BASE_H
#define CRG_REGISTRATION_KERNEL_WRITER_BASE_H

#include "crgRegistrationKernelWriteRequest.h"
#include "crgSDElement.h"
#include "crgServiceProvider.h"

#include "itkPoint.h"

#include <string>

namespace crg
{
  namespace io
  {
    /** Interface of the kernel writers on the process-wide kernel-writer stack
     * of the pair (I,O): a writer stores the kernels of one kind as a
     * "Kernel" element of the registration file and writes their side files
     * (field files). Instances for (3,3), (3,2), (2,3) and (2,2).
     * Thread rule: writers hold no state; canHandleRequest runs under the
     * stack's locks, never throws and only inspects the request; storeKernel
     * runs in the caller's thread outside them. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class RegistrationKernelWriterBase
      : public core::services::ServiceProvider<RegistrationKernelWriteRequest<VInputDimensions, VOutputDimensions>>
    {
    public:
      using Self = RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>;
      using Superclass =
        core::services::ServiceProvider<RegistrationKernelWriteRequest<VInputDimensions, VOutputDimensions>>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationKernelWriterBase, ServiceProvider);

      using typename Superclass::RequestType;
      using NullPointType = itk::Point<double, VOutputDimensions>;

      /** A new "Kernel" element (without "ID") for a request this writer
       * accepts; side files are written before it returns. Throws
       * crg::core::ServiceException (or the exception of a lower layer) when
       * the kernel cannot be stored. */
      virtual structuredData::Element::Pointer storeKernel(const RequestType& request) const = 0;

      RegistrationKernelWriterBase(const Self&) = delete;
      void operator=(const Self&) = delete;

    protected:
      RegistrationKernelWriterBase() = default;
      ~RegistrationKernelWriterBase() override = default;

      /** "<class name><I,O>". */
      static std::string buildProviderName(const char* className);
      /** "<class name>, InputDimension: I, OutputDimension: O." */
      static std::string buildDescription(const char* className);

      /** The common start of every stored kernel: "Kernel" with
       * "InputDimensions" and "OutputDimensions", then "StreamProvider" with
       * this writer's provider name and "KernelType". */
      structuredData::Element::Pointer createKernelElement(const std::string& kernelType) const;

      /** The bare name of the request's field file: name + "_field.nrrd". */
      static std::string getFieldFileName(const RequestType& request);
      /** Where the field file ends up: path (slashes only) joined with the
       * bare name. */
      static std::string getFinalFieldFilePath(const RequestType& request);
      /** Where the field file is written now: in the staging directory when
       * the request has one, else the final place. */
      static std::string getFieldFileWritePath(const RequestType& request);
      /** The warnings of an empty path and an empty name, in this order. */
      static void warnAboutFieldFileName(const RequestType& request);

      /** Appends "UseNullPoint" and, when it is used, "NullPoint". */
      static void appendNullPoint(structuredData::Element& kernelElement, bool useNullPoint,
                                  const NullPointType& nullPoint);
    };
    extern template class RegistrationKernelWriterBase<3, 3>;
    extern template class RegistrationKernelWriterBase<3, 2>;
    extern template class RegistrationKernelWriterBase<2, 3>;
    extern template class RegistrationKernelWriterBase<2, 2>;
  } // namespace io

  namespace core
  {
    namespace services
    {
      extern template class ServiceProvider<io::RegistrationKernelWriteRequest<3, 3>>;
      extern template class ServiceProvider<io::RegistrationKernelWriteRequest<3, 2>>;
      extern template class ServiceProvider<io::RegistrationKernelWriteRequest<2, 3>>;
      extern template class ServiceProvider<io::RegistrationKernelWriteRequest<2, 2>>;
    } // namespace services
  } // namespace core
} // namespace crg

#include "crgRegistrationKernelWriterBase.tpp"

#endif
