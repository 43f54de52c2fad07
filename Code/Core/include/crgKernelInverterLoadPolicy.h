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
  } // namespace core
} // namespace crg

// The translation unit that only defines the process-wide stack instances
// needs the policy's class, not its loading code (which brings in the
// providers and, with them, the ITK-level headers).
#ifndef CRG_KERNEL_STACK_INSTANCES_ONLY
#include "crgKernelInverterLoadPolicy.tpp"
#endif

#endif
