/*
 * Compiles the lazy field file kernel writer for all four pairings of 2D and 3D.
 */
#include "crgLazyFieldFileKernelWriter.tpp"

namespace crg
{
  namespace io
  {
    template class LazyFieldFileKernelWriter<3, 3>;
    template class LazyFieldFileKernelWriter<3, 2>;
    template class LazyFieldFileKernelWriter<2, 3>;
    template class LazyFieldFileKernelWriter<2, 2>;
  } // namespace io
} // namespace crg
