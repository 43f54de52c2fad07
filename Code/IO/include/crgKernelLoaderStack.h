#ifndef CRG_KERNEL_LOADER_STACK_H
#define CRG_KERNEL_LOADER_STACK_H

#include "crgKernelLoaderLoadPolicy.h"
#include "crgRegistrationKernelLoaderBase.h"
#include "crgServiceStack.h"
#include "crgStaticServiceStack.h"

namespace crg
{
  namespace io
  {
    /** The stack of kernel loaders, filled by KernelLoaderLoadPolicy. */
    using KernelLoaderStack = core::services::ServiceStack<RegistrationKernelLoaderBase, KernelLoaderLoadPolicy,
                                                           core::services::FastLockedThreadingPolicy>;

    /** The process-wide kernel-loader stack: created and filled on first use,
     * one instance per process, defined in libCRGIO and shared by every
     * library loaded into the process. A loader removed by its provider name
     * (unregisterProvider) stays removed for every later look-up.
     * Usage: StaticKernelLoaderStack::getProvider(request),
     * StaticKernelLoaderStack::unregisterProvider(name). */
    using StaticKernelLoaderStack =
      core::services::StaticServiceStack<KernelLoaderStack, core::services::DefaultSLStaticPolicy<KernelLoaderStack>,
                                         core::services::FastLockedThreadingStaticPolicy>;
  } // namespace io
} // namespace crg

extern template class crg::core::services::ServiceStack<crg::io::RegistrationKernelLoaderBase,
                                                        crg::io::KernelLoaderLoadPolicy,
                                                        crg::core::services::FastLockedThreadingPolicy>;

crgDeclareStaticServiceStackMacro(crg::io::StaticKernelLoaderStack)

#endif
