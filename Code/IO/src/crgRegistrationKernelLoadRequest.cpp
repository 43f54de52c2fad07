/*
 * Carries what a loader needs to judge and load one kernel entry: the XML element, the lazy
 * loading preference and, where available, the other kernel of the registration. The stream output
 * serves error messages.
 */
#include "crgRegistrationKernelLoadRequest.h"

namespace crg
{
  namespace io
  {
    // The complementary kernel may be null; the file reader starts that way and assigns the member
    // later.
    RegistrationKernelLoadRequest::RegistrationKernelLoadRequest(const structuredData::Element* kernelElement,
                                                                 bool preferLazyLoading,
                                                                 const ComplementaryKernelType* complementaryKernel)
      : kernelElement(kernelElement), complementaryKernel(complementaryKernel), preferLazyLoading(preferLazyLoading)
    {
    }

    RegistrationKernelLoadRequest::~RegistrationKernelLoadRequest() = default;

    std::ostream& operator<<(std::ostream& os, const RegistrationKernelLoadRequest& request)
    {
      os << "Data: ";
      // Either pointer may be null, so each is tested before Print is called through it.
      if (request.kernelElement.IsNotNull())
      {
        request.kernelElement->Print(os);
      }
      else
      {
        os << "(null)";
      }
      os << std::endl;

      os << "Lazy loading: " << (request.preferLazyLoading ? 1 : 0) << std::endl;

      os << "Complementary kernel: ";
      if (request.complementaryKernel.IsNotNull())
      {
        request.complementaryKernel->Print(os);
      }
      else
      {
        os << "(null)";
      }
      os << std::endl;
      return os;
    }
  } // namespace io
} // namespace crg
