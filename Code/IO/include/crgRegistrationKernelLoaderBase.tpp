#ifndef CRG_REGISTRATION_KERNEL_LOADER_BASE_TPP
#define CRG_REGISTRATION_KERNEL_LOADER_BASE_TPP

#include "crgRegistrationKernelLoaderBase.h"

#include "crgExceptionObject.h"
#include "crgRegistration.h"

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void RegistrationKernelLoaderBase::addKernelAsDirect(LoadedKernelBaseType* kernel,
                                                         RegistrationPointer& registration) const
    {
      using RegistrationType = core::Registration<VInputDimensions, VOutputDimensions>;
      using KernelType = core::RegistrationKernelBase<VInputDimensions, VOutputDimensions>;

      if (registration.IsNull())
      {
        registration = RegistrationType::New().GetPointer();
      }
      if (kernel == nullptr)
      {
        crgDefaultExceptionMacro(<< "Error. Cannot add kernel. Kernel pointer is null.");
      }
      auto* concreteRegistration = dynamic_cast<RegistrationType*>(registration.GetPointer());
      if (concreteRegistration == nullptr)
      {
        crgDefaultExceptionMacro(<< "Error. Cannot add kernel. Registration has not the correct dimension.");
      }
      auto* concreteKernel = dynamic_cast<KernelType*>(kernel);
      if (concreteKernel == nullptr)
      {
        crgDefaultExceptionMacro(<< "Error. Cannot add kernel. Kernel has not the correct dimension.");
      }
      concreteRegistration->setDirectMapping(concreteKernel);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void RegistrationKernelLoaderBase::addKernelAsInverse(LoadedKernelBaseType* kernel,
                                                          RegistrationPointer& registration) const
    {
      // The kernel maps target points (I) to moving points (O).
      using RegistrationType = core::Registration<VOutputDimensions, VInputDimensions>;
      using KernelType = core::RegistrationKernelBase<VInputDimensions, VOutputDimensions>;

      if (registration.IsNull())
      {
        registration = RegistrationType::New().GetPointer();
      }
      if (kernel == nullptr)
      {
        crgDefaultExceptionMacro(<< "Error. Cannot add kernel. Kernel pointer is null.");
      }
      auto* concreteRegistration = dynamic_cast<RegistrationType*>(registration.GetPointer());
      if (concreteRegistration == nullptr)
      {
        crgDefaultExceptionMacro(<< "Error. Cannot add kernel. Registration has not the correct dimension.");
      }
      auto* concreteKernel = dynamic_cast<KernelType*>(kernel);
      if (concreteKernel == nullptr)
      {
        crgDefaultExceptionMacro(<< "Error. Cannot add kernel. Kernel has not the correct dimension.");
      }
      concreteRegistration->setInverseMapping(concreteKernel);
    }
  } // namespace io
} // namespace crg

#endif
