#ifndef CRG_KERNEL_COMBINATOR_STACK_H
#define CRG_KERNEL_COMBINATOR_STACK_H

#include "crgKernelCombinatorLoadPolicy.h"
#include "crgRegistrationKernelCombinatorBase.h"
#include "crgServiceStack.h"
#include "crgStaticServiceStack.h"

namespace crg
{
  namespace core
  {
    /** The kernel-combinator provider stack of one dimension triple, filled by
     * the given load policy. */
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions,
              template <class> class TLoadPolicy = KernelCombinatorLoadPolicy>
    using KernelCombinatorStack =
      services::ServiceStack<RegistrationKernelCombinatorBase<VInputDimensions, VInterimDimensions, VOutputDimensions>,
                             TLoadPolicy<RegistrationKernelCombinatorBase<VInputDimensions, VInterimDimensions,
                                                                          VOutputDimensions>>,
                             services::FastLockedThreadingPolicy>;

    /** Its process-wide instance, filled on first use. */
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions,
              template <class> class TLoadPolicy = KernelCombinatorLoadPolicy>
    using KernelCombinatorStaticStack = services::StaticServiceStack<
      KernelCombinatorStack<VInputDimensions, VInterimDimensions, VOutputDimensions, TLoadPolicy>,
      services::DefaultSLStaticPolicy<
        KernelCombinatorStack<VInputDimensions, VInterimDimensions, VOutputDimensions, TLoadPolicy>>,
      services::FastLockedThreadingStaticPolicy>;

    using KernelCombinatorStaticStack3D = KernelCombinatorStaticStack<3, 3, 3>;
  } // namespace core
} // namespace crg

// The instance lives in libCRGCore.
crgDeclareStaticServiceStackMacro(crg::core::KernelCombinatorStaticStack3D)

#endif
