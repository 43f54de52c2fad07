/*
 * Instantiates the pre-cached kernel combinator and its helper for 3,3,3.
 */
#include "crgPreCachedKernelCombinator.h"

namespace crg
{
  namespace core
  {
    template class PreCachedKernelCombinatorHelper<3, 3, 3>;
    template class PreCachedKernelCombinator<3, 3, 3>;
  } // namespace core
} // namespace crg
