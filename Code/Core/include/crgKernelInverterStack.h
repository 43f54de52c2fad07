/*
 * Puts together the types through which kernel inverters are looked up: a service stack of
 * inverter providers, its load policy and its locking, wrapped in a static stack. The aliases
 * accept any dimension pair, but only 2,2 and 3,3 have the extern template declarations below.
 * Those keep including code from instantiating the non-inline members itself, so it links to the
 * one set of definitions instead.
 */
#ifndef CRG_KERNEL_INVERTER_STACK_H
#define CRG_KERNEL_INVERTER_STACK_H

#include "crgKernelInverterLoadPolicy.h"
#include "crgRegistrationKernelInverterBase.h"
#include "crgServiceStack.h"
#include "crgStaticServiceStack.h"

namespace crg
{
  namespace core
  {
    /** The kernel-inverter provider stack of one dimension pair. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    using KernelInverterStack =
      services::ServiceStack<RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>,
                             KernelInverterLoadPolicy<VInputDimensions, VOutputDimensions>,
                             services::FastLockedThreadingPolicy>;

    /** Its process-wide instance, filled on first use. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    using KernelInverterStaticStack =
      services::StaticServiceStack<KernelInverterStack<VInputDimensions, VOutputDimensions>,
                                   services::DefaultSLStaticPolicy<KernelInverterStack<VInputDimensions, VOutputDimensions>>,
                                   services::FastLockedThreadingStaticPolicy>;

    using KernelInverterStaticStack2D = KernelInverterStaticStack<2, 2>;
    using KernelInverterStaticStack3D = KernelInverterStaticStack<3, 3>;
  } // namespace core
} // namespace crg

// The process-wide instances, the stacks' code and their load policies live in
// libCRGCore, so every stack object and provider is one of that library.
crgDeclareStaticServiceStackMacro(crg::core::KernelInverterStaticStack2D)
crgDeclareStaticServiceStackMacro(crg::core::KernelInverterStaticStack3D)

namespace crg
{
  namespace core
  {
    namespace services
    {
      // Stands inside namespace services because an explicit instantiation that names its template
      // without qualification must appear in that template's own namespace; the declarations after
      // it qualify the name and can stay in core.
      extern template class ServiceRepositoryPolicyLoadInterface<RegistrationKernelInverterBase<2, 2>>;
      extern template class ServiceRepositoryPolicyLoadInterface<RegistrationKernelInverterBase<3, 3>>;
    } // namespace services

    // Spells out what KernelInverterStack<2, 2> stands for, since an alias cannot be named after
    // the class keyword here. The arguments must stay in step with the alias: if its threading
    // policy changed alone, this line would cover a different type and the stack in use would be
    // instantiated in each including unit.
    extern template class services::ServiceStack<RegistrationKernelInverterBase<2, 2>, KernelInverterLoadPolicy<2, 2>,
                                                 services::FastLockedThreadingPolicy>;
    extern template class services::ServiceStack<RegistrationKernelInverterBase<3, 3>, KernelInverterLoadPolicy<3, 3>,
                                                 services::FastLockedThreadingPolicy>;
    // As template arguments the aliases are allowed, so these follow a change of
    // KernelInverterStack by themselves.
    extern template class services::StaticServiceStack<KernelInverterStack<2, 2>,
                                                       services::DefaultSLStaticPolicy<KernelInverterStack<2, 2>>,
                                                       services::FastLockedThreadingStaticPolicy>;
    extern template class services::StaticServiceStack<KernelInverterStack<3, 3>,
                                                       services::DefaultSLStaticPolicy<KernelInverterStack<3, 3>>,
                                                       services::FastLockedThreadingStaticPolicy>;
  } // namespace core
} // namespace crg

#endif
