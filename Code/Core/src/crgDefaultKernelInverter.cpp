#include "crgDefaultKernelInverter.h"

namespace crg
{
  namespace core
  {
    template class DefaultKernelInverter<2, 2>;
    template class DefaultKernelInverter<3, 3>;
  } // namespace core
} // namespace crg
