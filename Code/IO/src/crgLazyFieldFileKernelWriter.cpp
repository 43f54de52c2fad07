#include "crgLazyFieldFileKernelWriter.tpp"

namespace crg
{
  namespace io
  {
    template class LazyFieldFileKernelWriter<3, 3>;
  } // namespace io
} // namespace crg
