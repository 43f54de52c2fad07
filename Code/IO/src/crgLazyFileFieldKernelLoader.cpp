#include "crgLazyFileFieldKernelLoader.tpp"

namespace crg
{
  namespace io
  {
    template class LazyFileFieldKernelLoader<2, 2>;
    template class LazyFileFieldKernelLoader<3, 3>;
  } // namespace io
} // namespace crg
