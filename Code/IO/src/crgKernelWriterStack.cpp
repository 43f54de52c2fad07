// The process-wide kernel-writer stacks: their singletons and the stack code,
// so that every library and program that writes registrations shares these
// instances and the stack objects are libCRGIO's.
#include "crgKernelWriterStack.h"

#include "crgServiceStack.tpp"

crgDefineStaticServiceStackMacro(crg::io::StaticKernelWriterStack3D3D)

namespace crg
{
  namespace core
  {
    namespace services
    {
      template class ServiceProvider<io::RegistrationKernelWriteRequest<3, 3>>;
      template class ServiceRepositoryPolicyLoadInterface<io::RegistrationKernelWriterBase<3, 3>>;
    } // namespace services
  } // namespace core

  namespace io
  {
    template class RegistrationKernelWriterBase<3, 3>;
  } // namespace io

  namespace core
  {
    namespace services
    {
      template class ServiceStack<io::RegistrationKernelWriterBase<3, 3>, io::KernelWriterLoadPolicy<3, 3>,
                                  FastLockedThreadingPolicy>;
      template class StaticServiceStack<io::KernelWriterStack<3, 3>, DefaultSLStaticPolicy<io::KernelWriterStack<3, 3>>,
                                        FastLockedThreadingStaticPolicy>;
    } // namespace services
  } // namespace core
} // namespace crg
