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

// The instances live in libCRGCore.
crgDeclareStaticServiceStackMacro(crg::core::KernelInverterStaticStack2D)
crgDeclareStaticServiceStackMacro(crg::core::KernelInverterStaticStack3D)

#endif
