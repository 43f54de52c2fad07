#ifndef CRG_KERNEL_COMBINATOR_LOAD_POLICY_H
#define CRG_KERNEL_COMBINATOR_LOAD_POLICY_H

#include "crgGenericStaticLoadPolicyBase.h"

namespace crg
{
  namespace core
  {
    /** Fills a kernel-combinator stack (provider type: a
     * crg::core::RegistrationKernelCombinatorBase) with the built-in
     * combinators: lazy-field, pre-cached, null-kernel, in this order, so that
     * a look-up asks the null-kernel combinator first and the lazy-field
     * combinator last.
     * Thread rule: runs under the stack's locks; calls no static stack
     * operation. */
    template <class TProviderBase>
    class KernelCombinatorLoadPolicy : public services::GenericStaticLoadPolicyBase<TProviderBase>
    {
    public:
      using Self = KernelCombinatorLoadPolicy<TProviderBase>;
      using Superclass = services::GenericStaticLoadPolicyBase<TProviderBase>;

      void doLoading() override;

    protected:
      KernelCombinatorLoadPolicy() = default;
      ~KernelCombinatorLoadPolicy() = default;
    };
  } // namespace core
} // namespace crg

// The translation unit that only defines the process-wide stack instances
// needs the policy's class, not its loading code (which brings in the
// providers and, with them, the ITK-level headers).
#ifndef CRG_KERNEL_STACK_INSTANCES_ONLY
#include "crgKernelCombinatorLoadPolicy.tpp"
#endif

#endif
