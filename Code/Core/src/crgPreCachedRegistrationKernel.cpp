/*
 * Compiles the pre-cached kernel template here for the four pairings of 2 and 3 dimensions.
 */
#include "crgPreCachedRegistrationKernel.h"

namespace crg
{
  namespace core
  {
    template class PreCachedRegistrationKernel<2, 2>;
    template class PreCachedRegistrationKernel<3, 3>;
    template class PreCachedRegistrationKernel<2, 3>;
    template class PreCachedRegistrationKernel<3, 2>;
  } // namespace core
} // namespace crg
