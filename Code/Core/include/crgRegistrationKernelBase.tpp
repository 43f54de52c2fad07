#ifndef CRG_REGISTRATION_KERNEL_BASE_TPP
#define CRG_REGISTRATION_KERNEL_BASE_TPP

#include "crgRegistrationKernelBase.h"

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool RegistrationKernelBase<VInputDimensions, VOutputDimensions>::hasLimitedRepresentation() const
    {
      return this->getLargestPossibleRepresentation().IsNotNull();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    unsigned int RegistrationKernelBase<VInputDimensions, VOutputDimensions>::getInputDimensions() const
    {
      return VInputDimensions;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    unsigned int RegistrationKernelBase<VInputDimensions, VOutputDimensions>::getOutputDimensions() const
    {
      return VOutputDimensions;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void RegistrationKernelBase<VInputDimensions, VOutputDimensions>::PrintSelf(std::ostream& os,
                                                                               itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      const RepresentationDescriptorConstPointer representation = this->getLargestPossibleRepresentation();
      os << indent << "Largest possible field representation: ";
      if (representation.IsNotNull())
      {
        os << std::endl;
        representation->Print(os, 0);
        os << std::endl;
      }
      else
      {
        os << "none" << std::endl;
      }
    }
  } // namespace core
} // namespace crg

#endif
