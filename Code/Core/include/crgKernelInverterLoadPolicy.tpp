#ifndef CRG_KERNEL_INVERTER_LOAD_POLICY_TPP
#define CRG_KERNEL_INVERTER_LOAD_POLICY_TPP

#include "crgKernelInverterLoadPolicy.h"

#include "crgDefaultKernelInverter.h"
#include "crgNullRegistrationKernelInverter.h"

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void KernelInverterLoadPolicy<VInputDimensions, VOutputDimensions>::doLoading()
    {
      using DefaultInverterType = DefaultKernelInverter<VInputDimensions, VOutputDimensions>;
      using NullInverterType = NullRegistrationKernelInverter<VInputDimensions, VOutputDimensions>;
      typename DefaultInverterType::Pointer defaultInverter = DefaultInverterType::New();
      typename NullInverterType::Pointer nullInverter = NullInverterType::New();
      this->addProvider(nullInverter.GetPointer());
      this->addProvider(defaultInverter.GetPointer());
    }
  } // namespace core
} // namespace crg

#endif
