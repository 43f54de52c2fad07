/*
 * Instantiates the load policy for 3,3,3 kernel combinators together with the static policy base
 * it shares its type argument with.
 */
#include "crgKernelCombinatorLoadPolicy.h"
#include "crgKernelCombinatorLoadPolicy.tpp"

namespace crg
{
  namespace core
  {
    template class services::GenericStaticLoadPolicyBase<RegistrationKernelCombinatorBase<3, 3, 3>>;
    template class KernelCombinatorLoadPolicy<RegistrationKernelCombinatorBase<3, 3, 3>>;
  } // namespace core
} // namespace crg
