/*
 * Instantiates the inverter load policies for 2D and 3D, each together with the static policy base
 * for the inverter type of the same dimensions.
 */
#include "crgKernelInverterLoadPolicy.h"
#include "crgKernelInverterLoadPolicy.tpp"

namespace crg
{
  namespace core
  {
    template class services::GenericStaticLoadPolicyBase<RegistrationKernelInverterBase<2, 2>>;
    template class services::GenericStaticLoadPolicyBase<RegistrationKernelInverterBase<3, 3>>;
    template class KernelInverterLoadPolicy<2, 2>;
    template class KernelInverterLoadPolicy<3, 3>;
  } // namespace core
} // namespace crg
