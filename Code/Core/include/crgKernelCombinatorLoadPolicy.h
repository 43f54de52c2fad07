#ifndef CRG_KERNEL_COMBINATOR_LOAD_POLICY_H
#define CRG_KERNEL_COMBINATOR_LOAD_POLICY_H

#include "crgGenericStaticLoadPolicyBase.h"
#include "crgRegistrationKernelCombinatorBase.h"

namespace crg
{
  namespace core
  {
    /** Fills a kernel-combinator stack (provider type: a
     * crg::core::RegistrationKernelCombinatorBase) with the built-in
     * combinators: lazy-field, pre-cached, null-kernel, in this order, so that
     * a look-up asks the null-kernel combinator first and the lazy-field
     * combinator last. The policy of the 3,3,3 stack, and so the combinators it
     * creates, are compiled into libCRGCore only: the stack is process-wide, and
     * its providers must not belong to a library that may be unloaded.
     * crgKernelCombinatorLoadPolicy.tpp holds the loading code for any other
     * dimensions.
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

    extern template class services::GenericStaticLoadPolicyBase<RegistrationKernelCombinatorBase<3, 3, 3>>;
    extern template class KernelCombinatorLoadPolicy<RegistrationKernelCombinatorBase<3, 3, 3>>;
  } // namespace core
} // namespace crg

#endif
