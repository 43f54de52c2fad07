/*
 * Instantiates the inverting kernel writer from its .tpp for the four 2D and 3D pairs.
 */
#include "crgInvertingKernelWriter.tpp"

namespace crg
{
  namespace io
  {
    template class InvertingKernelWriter<3, 3>;
    template class InvertingKernelWriter<3, 2>;
    template class InvertingKernelWriter<2, 3>;
    template class InvertingKernelWriter<2, 2>;
  } // namespace io
} // namespace crg
