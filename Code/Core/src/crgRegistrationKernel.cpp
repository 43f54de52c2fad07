/*
 * Compiles the registration kernel template for the four pairings of 2 and 3 dimensions.
 */
#include "crgRegistrationKernel.h"

namespace crg
{
  namespace core
  {
    template class RegistrationKernel<2, 2>;
    template class RegistrationKernel<3, 3>;
    template class RegistrationKernel<2, 3>;
    template class RegistrationKernel<3, 2>;
  } // namespace core
} // namespace crg
