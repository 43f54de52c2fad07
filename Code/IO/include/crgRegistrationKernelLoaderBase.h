#ifndef CRG_REGISTRATION_KERNEL_LOADER_BASE_H
#define CRG_REGISTRATION_KERNEL_LOADER_BASE_H

#include "crgRegistrationBase.h"
#include "crgRegistrationKernelLoadRequest.h"
#include "crgServiceProvider.h"

#include <string>

namespace crg
{
  namespace io
  {
    /** Interface of the kernel loaders on the process-wide kernel-loader stack:
     * a loader accepts the stored kernels of one kind and dimension pair,
     * builds them and puts them into a registration.
     * Thread rule: loaders hold no state; canHandleRequest runs under the
     * stack's locks and only inspects the request, loadKernel and the add
     * operations run in the caller's thread outside them. */
    class RegistrationKernelLoaderBase
      : public core::services::ServiceProvider<RegistrationKernelLoadRequest>
    {
    public:
      using Self = RegistrationKernelLoaderBase;
      using Superclass = core::services::ServiceProvider<RegistrationKernelLoadRequest>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationKernelLoaderBase, ServiceProvider);

      using typename Superclass::RequestType;
      using LoadedKernelBaseType = itk::Object;
      using LoadedKernelPointer = itk::SmartPointer<LoadedKernelBaseType>;
      using RegistrationPointer = itk::SmartPointer<core::RegistrationBase>;

      /** Builds the kernel of a request this loader accepts; throws
       * crg::core::ServiceException (or the exception of a lower layer) when
       * it cannot. */
      virtual LoadedKernelPointer loadKernel(const RequestType& request) const = 0;

      /** Puts the kernel into the registration as its inverse kernel; an empty
       * registration pointer first receives a new registration of the
       * loader's dimensions (it stays there even if adding then fails). */
      virtual void addAsInverseKernel(LoadedKernelBaseType* kernel, RegistrationPointer& registration) const = 0;

      /** Same for the direct kernel. */
      virtual void addAsDirectKernel(LoadedKernelBaseType* kernel, RegistrationPointer& registration) const = 0;

      RegistrationKernelLoaderBase(const Self&) = delete;
      void operator=(const Self&) = delete;

    protected:
      RegistrationKernelLoaderBase();
      ~RegistrationKernelLoaderBase() override;

      /** The element's first child with the tag, or null. */
      static const structuredData::Element* findChild(const structuredData::Element& element,
                                                      const std::string& tag);

      /** True when the kernel element's first "KernelType" child exists and
       * its text is exactly the kernel type. */
      static bool hasKernelType(const structuredData::Element& kernelElement, const std::string& kernelType);

      /** True when the kernel element carries "InputDimensions" and
       * "OutputDimensions" and they read as the given dimensions. */
      static bool hasDimensions(const structuredData::Element& kernelElement, unsigned int inputDimensions,
                                unsigned int outputDimensions);

      /** The provider name of every loader: "<class name><I,O>". */
      static std::string buildProviderName(const char* className, unsigned int inputDimensions,
                                           unsigned int outputDimensions);

      /** "<class name>, InputDimension: I, OutputDimension: O." */
      static std::string buildDescription(const char* className, unsigned int inputDimensions,
                                          unsigned int outputDimensions);

      /** The common add operations for a loader of kernels from I to O
       * dimensions: the kernel becomes the direct kernel of a registration
       * from I to O or the inverse kernel of a registration from O to I.
       * Failures name this loader (crgRegistrationKernelLoaderBase.tpp). */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void addKernelAsDirect(LoadedKernelBaseType* kernel, RegistrationPointer& registration) const;
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void addKernelAsInverse(LoadedKernelBaseType* kernel, RegistrationPointer& registration) const;

    private:
      /** What both add operations do: check the kernel and the registration
       * (creating it when empty) and hand the kernel to setMapping. */
      template <class TRegistration, class TKernel>
      void addKernel(LoadedKernelBaseType* kernel, RegistrationPointer& registration,
                     void (TRegistration::*setMapping)(TKernel*)) const;
    };
  } // namespace io
} // namespace crg

#endif
