/*
 * Compiles the inverting kernel template here for the four pairings of 2 and 3 dimensions.
 */
#include "crgInvertingRegistrationKernel.h"

namespace crg
{
  namespace core
  {
    template class InvertingRegistrationKernel<2, 2>;
    template class InvertingRegistrationKernel<3, 3>;
    template class InvertingRegistrationKernel<2, 3>;
    template class InvertingRegistrationKernel<3, 2>;
  } // namespace core
} // namespace crg
