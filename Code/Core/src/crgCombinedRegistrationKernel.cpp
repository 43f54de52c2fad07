#include "crgCombinedRegistrationKernel.h"

namespace crg
{
  namespace core
  {
    template class CombinedRegistrationKernel<3, 3, 3>;
  } // namespace core
} // namespace crg
