#include "crgGenericKernelCombinationFieldSource.h"

namespace crg
{
  namespace core
  {
    template class GenericKernelCombinationFieldSource<3, 3, 3, double>;
  } // namespace core
} // namespace crg
