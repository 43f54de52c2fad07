#include "crgNullRegistrationKernelCombinator.h"

namespace crg
{
  namespace core
  {
    template class NullRegistrationKernelCombinator<3, 3, 3>;
  } // namespace core
} // namespace crg
