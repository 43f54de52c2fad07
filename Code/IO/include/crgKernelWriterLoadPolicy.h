#ifndef CRG_KERNEL_WRITER_LOAD_POLICY_H
#define CRG_KERNEL_WRITER_LOAD_POLICY_H

#include "crgGenericStaticLoadPolicyBase.h"
#include "crgRegistrationKernelWriterBase.h"

namespace crg
{
  namespace io
  {
    /** Fills the kernel-writer stack of the pair (I,O) with the five built-in
     * writers, in the order expanding field, lazy field file, matrix model,
     * inverting, null; a look-up asks them in reverse order, so a null kernel
     * goes to the null writer and an affine pre-cached kernel becomes a
     * matrix before the field writers are asked. The policies, and so the
     * writers they create, are compiled into libCRGIO for (3,3), (3,2), (2,3)
     * and (2,2).
     * Thread rule: runs only inside the stack's creation, under its locks. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class KernelWriterLoadPolicy
      : public core::services::GenericStaticLoadPolicyBase<RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>>
    {
    public:
      using Self = KernelWriterLoadPolicy<VInputDimensions, VOutputDimensions>;
      using Superclass =
        core::services::GenericStaticLoadPolicyBase<RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>>;

      void doLoading() override;

    protected:
      KernelWriterLoadPolicy() = default;
      ~KernelWriterLoadPolicy() = default;
    };

    extern template class KernelWriterLoadPolicy<3, 3>;
    extern template class KernelWriterLoadPolicy<3, 2>;
    extern template class KernelWriterLoadPolicy<2, 3>;
    extern template class KernelWriterLoadPolicy<2, 2>;
  } // namespace io
} // namespace crg

#endif
