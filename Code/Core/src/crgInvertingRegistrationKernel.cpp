#include "crgInvertingRegistrationKernel.h"

namespace crg
{
  namespace core
  {
    template class InvertingRegistrationKernel<2, 2>;
    template class InvertingRegistrationKernel<3, 3>;
  } // namespace core
} // namespace crg
