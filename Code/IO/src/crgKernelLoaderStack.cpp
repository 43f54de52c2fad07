/*
 * Compiles the loader stack template once for its load and locking policies and defines the
 * process-wide stack that registration reading asks for loaders.
 */
#include "crgKernelLoaderStack.h"

#include "crgServiceStack.tpp"

template class crg::core::services::ServiceStack<crg::io::RegistrationKernelLoaderBase,
                                                 crg::io::KernelLoaderLoadPolicy,
                                                 crg::core::services::FastLockedThreadingPolicy>;

// The one definition of the process-wide loader stack.
crgDefineStaticServiceStackMacro(crg::io::StaticKernelLoaderStack)
