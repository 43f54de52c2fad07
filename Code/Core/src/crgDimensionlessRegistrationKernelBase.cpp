/*
 * Supplies the printing shared by kernels of differing dimensions; the stream operator goes
 * through Print, which in ITK calls the virtual PrintSelf.
 */
#include "crgDimensionlessRegistrationKernelBase.h"

namespace crg
{
  namespace core
  {
    DimensionlessRegistrationKernelBase::DimensionlessRegistrationKernelBase() = default;

    DimensionlessRegistrationKernelBase::~DimensionlessRegistrationKernelBase() = default;

    void DimensionlessRegistrationKernelBase::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      // The figures come from the object's own query methods, not from stored members, so the
      // output reflects what they return at the time of printing.
      os << indent << "Input dimensions: " << this->getInputDimensions() << std::endl;
      os << indent << "Output dimensions: " << this->getOutputDimensions() << std::endl;
      os << indent << "limited Representation: " << (this->hasLimitedRepresentation() ? 1 : 0) << std::endl;
    }

    std::ostream& operator<<(std::ostream& os, const DimensionlessRegistrationKernelBase& kernel)
    {
      kernel.Print(os);
      return os;
    }
  } // namespace core
} // namespace crg
