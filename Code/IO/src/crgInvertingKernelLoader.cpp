#include "crgInvertingKernelLoader.tpp"

namespace crg
{
  namespace io
  {
    template class InvertingKernelLoader<2, 2>;
    template class InvertingKernelLoader<3, 3>;
  } // namespace io
} // namespace crg
