/*
 * Instantiates the common kernel base class for the four pairings of 2 and 3 dimensions.
 */
#include "crgRegistrationKernelBase.h"

namespace crg
{
  namespace core
  {
    template class RegistrationKernelBase<2, 2>;
    template class RegistrationKernelBase<3, 3>;
    template class RegistrationKernelBase<2, 3>;
    template class RegistrationKernelBase<3, 2>;
  } // namespace core
} // namespace crg
