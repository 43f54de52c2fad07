#include "crgLazyFieldKernelCombinator.h"

namespace crg
{
  namespace core
  {
    template class LazyFieldKernelCombinator<3, 3, 3>;
  } // namespace core
} // namespace crg
