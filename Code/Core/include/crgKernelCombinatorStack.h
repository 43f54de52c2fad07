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

// The process-wide instance, the stack's code and its load policy live in
// libCRGCore, so the stack object and every provider is one of that library.
crgDeclareStaticServiceStackMacro(crg::core::KernelCombinatorStaticStack3D)

namespace crg
{
  namespace core
  {
    namespace services
    {
      extern template class ServiceRepositoryPolicyLoadInterface<RegistrationKernelCombinatorBase<3, 3, 3>>;
    } // namespace services

    extern template class services::ServiceStack<RegistrationKernelCombinatorBase<3, 3, 3>,
                                                 KernelCombinatorLoadPolicy<RegistrationKernelCombinatorBase<3, 3, 3>>,
                                                 services::FastLockedThreadingPolicy>;
    extern template class services::StaticServiceStack<
      KernelCombinatorStack<3, 3, 3>, services::DefaultSLStaticPolicy<KernelCombinatorStack<3, 3, 3>>,
      services::FastLockedThreadingStaticPolicy>;
  } // namespace core
} // namespace crg

#endif
