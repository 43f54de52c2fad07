#ifndef CRG_REGISTRATION_KERNEL_LOAD_REQUEST_H
#define CRG_REGISTRATION_KERNEL_LOAD_REQUEST_H

#include "crgDimensionlessRegistrationKernelBase.h"
#include "crgSDElement.h"

#include <ostream>

namespace crg
{
  namespace io
  {
    /** What the registration file reader asks the kernel-loader stack: one
     * stored "Kernel" element, whether the caller wishes lazily built kernels,
     * and the already loaded kernel of the other direction (may be null).
     * Holds counted references to the element and the kernel. A plain value
     * that is handed around by const reference and never copied.
     * Thread rule: read concurrently by loaders; only its creator changes it. */
    class RegistrationKernelLoadRequest
    {
    public:
      using KernelElementConstPointer = structuredData::Element::ConstPointer;
      using ComplementaryKernelType = core::DimensionlessRegistrationKernelBase;
      using ComplementaryKernelConstPointer = ComplementaryKernelType::ConstPointer;

      RegistrationKernelLoadRequest(const structuredData::Element* kernelElement, bool preferLazyLoading,
                                    const ComplementaryKernelType* complementaryKernel);
      ~RegistrationKernelLoadRequest();

      RegistrationKernelLoadRequest(const RegistrationKernelLoadRequest&) = delete;
      RegistrationKernelLoadRequest& operator=(const RegistrationKernelLoadRequest&) = delete;

      /** The "Kernel" element to load. */
      KernelElementConstPointer kernelElement;
      /** The loaded kernel of the other direction of the same registration. */
      ComplementaryKernelConstPointer complementaryKernel;
      /** Whether kernels are to be built lazily where a loader can. */
      bool preferLazyLoading;
    };

    /** Three lines: "Data: " with the element's ITK print-out, "Lazy loading: "
     * with 1 or 0, "Complementary kernel: " with the kernel's print-out; a
     * missing object prints as "(null)". */
    std::ostream& operator<<(std::ostream& os, const RegistrationKernelLoadRequest& request);
  } // namespace io
} // namespace crg

#endif
