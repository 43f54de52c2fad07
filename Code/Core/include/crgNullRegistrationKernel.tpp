#ifndef CRG_NULL_REGISTRATION_KERNEL_TPP
#define CRG_NULL_REGISTRATION_KERNEL_TPP

#include "crgNullRegistrationKernel.h"

#include "crgExceptionObject.h"

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void NullRegistrationKernel<VInputDimensions, VOutputDimensions>::precomputeKernel() const
    {
      crgDefaultExceptionMacro(<< "Error. Cannot precompute kernel/field. NullRegistrationKernel is not a valid "
                                  "Kernel and cannot be precomputed.");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto NullRegistrationKernel<VInputDimensions, VOutputDimensions>::getLargestPossibleRepresentation() const
      -> RepresentationDescriptorConstPointer
    {
      return nullptr;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool NullRegistrationKernel<VInputDimensions, VOutputDimensions>::doMapPoint(const InputPointType&,
                                                                                OutputPointType&) const
    {
      return false;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    ::itk::LightObject::Pointer NullRegistrationKernel<VInputDimensions, VOutputDimensions>::InternalClone() const
    {
      ::itk::LightObject::Pointer clone = Self::New().GetPointer();
      return clone;
    }
  } // namespace core
} // namespace crg

#endif
