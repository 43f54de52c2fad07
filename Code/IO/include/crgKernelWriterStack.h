#ifndef CRG_KERNEL_WRITER_STACK_H
#define CRG_KERNEL_WRITER_STACK_H

#include "crgKernelWriterLoadPolicy.h"
#include "crgRegistrationKernelWriterBase.h"
#include "crgServiceStack.h"
#include "crgStaticServiceStack.h"

namespace crg
{
  namespace io
  {
    /** The stack of kernel writers of the pair (I,O), filled by
     * KernelWriterLoadPolicy. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    using KernelWriterStack =
      core::services::ServiceStack<RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>,
                                   KernelWriterLoadPolicy<VInputDimensions, VOutputDimensions>,
                                   core::services::FastLockedThreadingPolicy>;

    /** The process-wide kernel-writer stack of the pair (I,O): created and
     * filled on first use, one instance per process and pair, defined in
     * libCRGIO and shared by every library loaded into the process. The
     * (2,3) stack serves the direct kernels of 2D-to-3D registrations and the
     * inverse kernels of 3D-to-2D ones; likewise (3,2).
     * Usage: StaticKernelWriterStack<I,O>::getProvider(request). */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    using StaticKernelWriterStack = core::services::StaticServiceStack<
      KernelWriterStack<VInputDimensions, VOutputDimensions>,
      core::services::DefaultSLStaticPolicy<KernelWriterStack<VInputDimensions, VOutputDimensions>>,
      core::services::FastLockedThreadingStaticPolicy>;

    using StaticKernelWriterStack3D3D = StaticKernelWriterStack<3, 3>;
    using StaticKernelWriterStack3D2D = StaticKernelWriterStack<3, 2>;
    using StaticKernelWriterStack2D3D = StaticKernelWriterStack<2, 3>;
    using StaticKernelWriterStack2D2D = StaticKernelWriterStack<2, 2>;
  } // namespace io
} // namespace crg

// The process-wide instances, the stacks' code, their load policies and
// writers live in libCRGIO, so every stack object and writer is one of that
// library.
crgDeclareStaticServiceStackMacro(crg::io::StaticKernelWriterStack3D3D)
crgDeclareStaticServiceStackMacro(crg::io::StaticKernelWriterStack3D2D)
crgDeclareStaticServiceStackMacro(crg::io::StaticKernelWriterStack2D3D)
crgDeclareStaticServiceStackMacro(crg::io::StaticKernelWriterStack2D2D)

namespace crg
{
  namespace core
  {
    namespace services
    {
      extern template class ServiceRepositoryPolicyLoadInterface<io::RegistrationKernelWriterBase<3, 3>>;
      extern template class ServiceRepositoryPolicyLoadInterface<io::RegistrationKernelWriterBase<3, 2>>;
      extern template class ServiceRepositoryPolicyLoadInterface<io::RegistrationKernelWriterBase<2, 3>>;
      extern template class ServiceRepositoryPolicyLoadInterface<io::RegistrationKernelWriterBase<2, 2>>;
      extern template class GenericStaticLoadPolicyBase<io::RegistrationKernelWriterBase<3, 3>>;
      extern template class GenericStaticLoadPolicyBase<io::RegistrationKernelWriterBase<3, 2>>;
      extern template class GenericStaticLoadPolicyBase<io::RegistrationKernelWriterBase<2, 3>>;
      extern template class GenericStaticLoadPolicyBase<io::RegistrationKernelWriterBase<2, 2>>;
    } // namespace services
  } // namespace core

  namespace core
  {
    namespace services
    {
      extern template class ServiceStack<io::RegistrationKernelWriterBase<3, 3>, io::KernelWriterLoadPolicy<3, 3>,
                                         FastLockedThreadingPolicy>;
      extern template class ServiceStack<io::RegistrationKernelWriterBase<3, 2>, io::KernelWriterLoadPolicy<3, 2>,
                                         FastLockedThreadingPolicy>;
      extern template class ServiceStack<io::RegistrationKernelWriterBase<2, 3>, io::KernelWriterLoadPolicy<2, 3>,
                                         FastLockedThreadingPolicy>;
      extern template class ServiceStack<io::RegistrationKernelWriterBase<2, 2>, io::KernelWriterLoadPolicy<2, 2>,
                                         FastLockedThreadingPolicy>;
      extern template class StaticServiceStack<io::KernelWriterStack<3, 3>,
                                               DefaultSLStaticPolicy<io::KernelWriterStack<3, 3>>,
                                               FastLockedThreadingStaticPolicy>;
      extern template class StaticServiceStack<io::KernelWriterStack<3, 2>,
                                               DefaultSLStaticPolicy<io::KernelWriterStack<3, 2>>,
                                               FastLockedThreadingStaticPolicy>;
      extern template class StaticServiceStack<io::KernelWriterStack<2, 3>,
                                               DefaultSLStaticPolicy<io::KernelWriterStack<2, 3>>,
                                               FastLockedThreadingStaticPolicy>;
      extern template class StaticServiceStack<io::KernelWriterStack<2, 2>,
                                               DefaultSLStaticPolicy<io::KernelWriterStack<2, 2>>,
                                               FastLockedThreadingStaticPolicy>;
    } // namespace services
  } // namespace core
} // namespace crg

#endif
