#ifndef CRG_KERNEL_INVERTER_LOAD_POLICY_H
#define CRG_KERNEL_INVERTER_LOAD_POLICY_H

#include "crgGenericStaticLoadPolicyBase.h"
#include "crgRegistrationKernelInverterBase.h"

namespace crg
{
  namespace core
  {
    /** Fills the kernel-inverter stack with the built-in inverters: the
     * null-kernel inverter, then the default inverter (which is asked first).
     * The policies of the 2D and 3D stacks, and so the inverters they create,
     * are compiled into libCRGCore only: the stacks are process-wide, and
     * their providers must not belong to a library that may be unloaded.
     * crgKernelInverterLoadPolicy.tpp holds the loading code for any other
     * dimension pair.
     * Thread rule: runs under the stack's locks; calls no static stack
     * operation. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class KernelInverterLoadPolicy
      : public services::GenericStaticLoadPolicyBase<RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>>
    {
    public:
      using Self = KernelInverterLoadPolicy<VInputDimensions, VOutputDimensions>;
      using Superclass =
        services::GenericStaticLoadPolicyBase<RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>>;

      void doLoading() override;

    protected:
      KernelInverterLoadPolicy() = default;
      ~KernelInverterLoadPolicy() = default;
    };

    extern template class services::GenericStaticLoadPolicyBase<RegistrationKernelInverterBase<2, 2>>;
    extern template class services::GenericStaticLoadPolicyBase<RegistrationKernelInverterBase<3, 3>>;
    extern template class KernelInverterLoadPolicy<2, 2>;
    extern template class KernelInverterLoadPolicy<3, 3>;
  } // namespace core
} // namespace crg

#endif
