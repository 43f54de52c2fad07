/*
 * Instantiates the inverse kernel generator for equal dimensions, 2D and 3D.
 */
#include "crgInverseRegistrationKernelGenerator.h"

namespace crg
{
  namespace core
  {
    template class InverseRegistrationKernelGenerator<2, 2>;
    template class InverseRegistrationKernelGenerator<3, 3>;
  } // namespace core
} // namespace crg
