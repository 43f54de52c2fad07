// The process-wide kernel-inverter and kernel-combinator stacks: every library
// and program that inverts or combines kernels shares these instances.
#define CRG_KERNEL_STACK_INSTANCES_ONLY
#include "crgKernelCombinatorStack.h"
#include "crgKernelInverterStack.h"

crgDefineStaticServiceStackMacro(crg::core::KernelInverterStaticStack2D)
crgDefineStaticServiceStackMacro(crg::core::KernelInverterStaticStack3D)
crgDefineStaticServiceStackMacro(crg::core::KernelCombinatorStaticStack3D)
