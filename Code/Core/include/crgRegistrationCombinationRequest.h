#ifndef CRG_REGISTRATION_COMBINATION_REQUEST_H
#define CRG_REGISTRATION_COMBINATION_REQUEST_H

#include "crgRegistrationKernelBase.h"

#include <ostream>

namespace crg
{
  namespace core
  {
    /** A pair of kernels to combine: kernel1 (input to interim) is applied
     * first, kernel2 (interim to output) second. Holding the request holds a
     * reference on both. */
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    class RegistrationCombinationRequest
    {
    public:
      using Kernel1Type = RegistrationKernelBase<VInputDimensions, VInterimDimensions>;
      using Kernel2Type = RegistrationKernelBase<VInterimDimensions, VOutputDimensions>;

      RegistrationCombinationRequest() = default;
      RegistrationCombinationRequest(const Kernel1Type* first, const Kernel2Type* second)
        : kernel1(first), kernel2(second)
      {
      }

      typename Kernel1Type::ConstPointer kernel1;
      typename Kernel2Type::ConstPointer kernel2;
    };

    /** "Kernel1: " and the first kernel's print (or "(null)"), a line end,
     * then the same for "Kernel2: ". */
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    std::ostream& operator<<(
      std::ostream& os,
      const RegistrationCombinationRequest<VInputDimensions, VInterimDimensions, VOutputDimensions>& request)
    {
      os << "Kernel1: ";
      if (request.kernel1.IsNotNull())
      {
        request.kernel1->Print(os);
      }
      else
      {
        os << "(null)";
      }
      os << std::endl;
      os << "Kernel2: ";
      if (request.kernel2.IsNotNull())
      {
        request.kernel2->Print(os);
      }
      else
      {
        os << "(null)";
      }
      os << std::endl;
      return os;
    }
  } // namespace core
} // namespace crg

#endif
