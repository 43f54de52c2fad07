#ifndef CRG_REGISTRATION_KERNEL_LOADER_BASE_TPP
#define CRG_REGISTRATION_KERNEL_LOADER_BASE_TPP

#include "crgRegistrationKernelLoaderBase.h"

#include "crgExceptionObject.h"
#include "crgRegistration.h"

namespace crg
{
  namespace io
  {
    template <class TRegistration, class TKernel>
    void RegistrationKernelLoaderBase::addKernel(LoadedKernelBaseType* kernel, RegistrationPointer& registration,
                                                 void (TRegistration::*setMapping)(TKernel*)) const
    {
      if (registration.IsNull())
      {
        registration = TRegistration::New().GetPointer();
      }
      if (kernel == nullptr)
      {
        crgDefaultExceptionMacro(<< "Error. Cannot add kernel. Kernel pointer is null.");
      }
      auto* concreteRegistration = dynamic_cast<TRegistration*>(registration.GetPointer());
      if (concreteRegistration == nullptr)
      {
        crgDefaultExceptionMacro(<< "Error. Cannot add kernel. Registration has not the correct dimension.");
      }
      auto* concreteKernel = dynamic_cast<TKernel*>(kernel);
      if (concreteKernel == nullptr)
      {
        crgDefaultExceptionMacro(<< "Error. Cannot add kernel. Kernel has not the correct dimension.");
      }
      (concreteRegistration->*setMapping)(concreteKernel);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void RegistrationKernelLoaderBase::addKernelAsDirect(LoadedKernelBaseType* kernel,
                                                         RegistrationPointer& registration) const
    {
      using RegistrationType = core::Registration<VInputDimensions, VOutputDimensions>;
      addKernel(kernel, registration, &RegistrationType::setDirectMapping);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void RegistrationKernelLoaderBase::addKernelAsInverse(LoadedKernelBaseType* kernel,
                                                          RegistrationPointer& registration) const
    {
      // The kernel maps target points (I) to moving points (O).
      using RegistrationType = core::Registration<VOutputDimensions, VInputDimensions>;
      addKernel(kernel, registration, &RegistrationType::setInverseMapping);
    }
  } // namespace io
} // namespace crg

#endif
