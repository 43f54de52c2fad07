/*
 * Compiles the lazy kernel template for the four pairings of 2 and 3 dimensions.
 */
#include "crgLazyRegistrationKernel.h"

namespace crg
{
  namespace core
  {
    template class LazyRegistrationKernel<2, 2>;
    template class LazyRegistrationKernel<3, 3>;
    template class LazyRegistrationKernel<2, 3>;
    template class LazyRegistrationKernel<3, 2>;
  } // namespace core
} // namespace crg
