#include "crgLazyRegistrationKernel.h"

namespace crg
{
  namespace core
  {
    template class LazyRegistrationKernel<2, 2>;
    template class LazyRegistrationKernel<3, 3>;
  } // namespace core
} // namespace crg
