// The process-wide kernel-inverter stacks (2D and 3D): their singletons and
// the stack code, so that every library and program that inverts kernels shares
// these instances and the stack objects are libCRGCore's.
#include "crgKernelInverterStack.h"

crgDefineStaticServiceStackMacro(crg::core::KernelInverterStaticStack2D)
crgDefineStaticServiceStackMacro(crg::core::KernelInverterStaticStack3D)

namespace crg
{
  namespace core
  {
    template class services::ServiceProvider<RegistrationKernelBase<2, 2>>;
    template class services::ServiceProvider<RegistrationKernelBase<3, 3>>;
    template class RegistrationKernelInverterBase<2, 2>;
    template class RegistrationKernelInverterBase<3, 3>;

    namespace services
    {
      template class ServiceRepositoryPolicyLoadInterface<RegistrationKernelInverterBase<2, 2>>;
      template class ServiceRepositoryPolicyLoadInterface<RegistrationKernelInverterBase<3, 3>>;
    } // namespace services

    template class services::ServiceStack<RegistrationKernelInverterBase<2, 2>, KernelInverterLoadPolicy<2, 2>,
                                          services::FastLockedThreadingPolicy>;
    template class services::ServiceStack<RegistrationKernelInverterBase<3, 3>, KernelInverterLoadPolicy<3, 3>,
                                          services::FastLockedThreadingPolicy>;
    template class services::StaticServiceStack<KernelInverterStack<2, 2>,
                                                services::DefaultSLStaticPolicy<KernelInverterStack<2, 2>>,
                                                services::FastLockedThreadingStaticPolicy>;
    template class services::StaticServiceStack<KernelInverterStack<3, 3>,
                                                services::DefaultSLStaticPolicy<KernelInverterStack<3, 3>>,
                                                services::FastLockedThreadingStaticPolicy>;
  } // namespace core
} // namespace crg
