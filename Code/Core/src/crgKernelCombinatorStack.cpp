// The process-wide kernel-combinator stack (3,3,3): its singleton and the stack
// code, so that every library and program that combines kernels shares this
// instance and the stack object is libCRGCore's.
#include "crgKernelCombinatorStack.h"

crgDefineStaticServiceStackMacro(crg::core::KernelCombinatorStaticStack3D)

namespace crg
{
  namespace core
  {
    template class services::ServiceProvider<RegistrationCombinationRequest<3, 3, 3>>;
    template class RegistrationKernelCombinatorBase<3, 3, 3>;

    namespace services
    {
      template class ServiceRepositoryPolicyLoadInterface<RegistrationKernelCombinatorBase<3, 3, 3>>;
    } // namespace services

    template class services::ServiceStack<RegistrationKernelCombinatorBase<3, 3, 3>,
                                          KernelCombinatorLoadPolicy<RegistrationKernelCombinatorBase<3, 3, 3>>,
                                          services::FastLockedThreadingPolicy>;
    template class services::StaticServiceStack<KernelCombinatorStack<3, 3, 3>,
                                                services::DefaultSLStaticPolicy<KernelCombinatorStack<3, 3, 3>>,
                                                services::FastLockedThreadingStaticPolicy>;
  } // namespace core
} // namespace crg
