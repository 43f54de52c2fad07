/*
 * Compiles the null kernel template for the four pairings of 2 and 3 dimensions.
 */
#include "crgNullRegistrationKernel.h"

namespace crg
{
  namespace core
  {
    template class NullRegistrationKernel<2, 2>;
    template class NullRegistrationKernel<3, 3>;
    template class NullRegistrationKernel<2, 3>;
    template class NullRegistrationKernel<3, 2>;
  } // namespace core
} // namespace crg
