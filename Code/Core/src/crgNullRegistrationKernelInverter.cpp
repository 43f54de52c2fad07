/*
 * Instantiates the null kernel inverter for equal dimensions, 2D and 3D.
 */
#include "crgNullRegistrationKernelInverter.h"

namespace crg
{
  namespace core
  {
    template class NullRegistrationKernelInverter<2, 2>;
    template class NullRegistrationKernelInverter<3, 3>;
  } // namespace core
} // namespace crg
