// The process-wide kernel-writer stacks: their singletons and the stack code,
// so that every library and program that writes registrations shares these
// instances and the stack objects are libCRGIO's.
#include "crgKernelWriterStack.h"

#include "crgServiceStack.tpp"

// Each dimension pair has a stack of its own, so a writer registered in the <3, 2> stack is not
// found through the <3, 3> one. A further pair would need an entry here and in each instantiation
// group below.
crgDefineStaticServiceStackMacro(crg::io::StaticKernelWriterStack3D3D)
crgDefineStaticServiceStackMacro(crg::io::StaticKernelWriterStack3D2D)
crgDefineStaticServiceStackMacro(crg::io::StaticKernelWriterStack2D3D)
crgDefineStaticServiceStackMacro(crg::io::StaticKernelWriterStack2D2D)

namespace crg
{
  namespace core
  {
    namespace services
    {
      // Explicitly instantiating a class does not emit the members it inherits from template base
      // classes, so such templates need entries of their own.
      template class ServiceProvider<io::RegistrationKernelWriteRequest<3, 3>>;
      template class ServiceProvider<io::RegistrationKernelWriteRequest<3, 2>>;
      template class ServiceProvider<io::RegistrationKernelWriteRequest<2, 3>>;
      template class ServiceProvider<io::RegistrationKernelWriteRequest<2, 2>>;
      // This group is keyed by the writer base, while the provider group above is keyed by the
      // write request.
      template class ServiceRepositoryPolicyLoadInterface<io::RegistrationKernelWriterBase<3, 3>>;
      template class ServiceRepositoryPolicyLoadInterface<io::RegistrationKernelWriterBase<3, 2>>;
      template class ServiceRepositoryPolicyLoadInterface<io::RegistrationKernelWriterBase<2, 3>>;
      template class ServiceRepositoryPolicyLoadInterface<io::RegistrationKernelWriterBase<2, 2>>;
    } // namespace services
  } // namespace core

  namespace io
  {
    // Every non-template member defined for the class is compiled here, even if nothing calls it,
    // so each must be valid for all four pairs.
    template class RegistrationKernelWriterBase<3, 3>;
    template class RegistrationKernelWriterBase<3, 2>;
    template class RegistrationKernelWriterBase<2, 3>;
    template class RegistrationKernelWriterBase<2, 2>;
  } // namespace io

  namespace core
  {
    namespace services
    {
      // The writer base and the load policy of one entry must carry the same dimensions. The
      // policies themselves are instantiated in crgKernelWriterLoadPolicy.cpp.
      template class ServiceStack<io::RegistrationKernelWriterBase<3, 3>, io::KernelWriterLoadPolicy<3, 3>,
                                  FastLockedThreadingPolicy>;
      template class ServiceStack<io::RegistrationKernelWriterBase<3, 2>, io::KernelWriterLoadPolicy<3, 2>,
                                  FastLockedThreadingPolicy>;
      template class ServiceStack<io::RegistrationKernelWriterBase<2, 3>, io::KernelWriterLoadPolicy<2, 3>,
                                  FastLockedThreadingPolicy>;
      template class ServiceStack<io::RegistrationKernelWriterBase<2, 2>, io::KernelWriterLoadPolicy<2, 2>,
                                  FastLockedThreadingPolicy>;
      // The stack type appears twice, as the wrapped stack and inside its static policy, and both
      // must name the same pair. The locking policy is the static variant, distinct from the one
      // inside the stack.
      template class StaticServiceStack<io::KernelWriterStack<3, 3>, DefaultSLStaticPolicy<io::KernelWriterStack<3, 3>>,
                                        FastLockedThreadingStaticPolicy>;
      template class StaticServiceStack<io::KernelWriterStack<3, 2>, DefaultSLStaticPolicy<io::KernelWriterStack<3, 2>>,
                                        FastLockedThreadingStaticPolicy>;
      template class StaticServiceStack<io::KernelWriterStack<2, 3>, DefaultSLStaticPolicy<io::KernelWriterStack<2, 3>>,
                                        FastLockedThreadingStaticPolicy>;
      template class StaticServiceStack<io::KernelWriterStack<2, 2>, DefaultSLStaticPolicy<io::KernelWriterStack<2, 2>>,
                                        FastLockedThreadingStaticPolicy>;
    } // namespace services
  } // namespace core
} // namespace crg
