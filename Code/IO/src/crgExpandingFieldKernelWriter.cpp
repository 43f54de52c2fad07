/*
 * Instantiates the expanding-field kernel writer from its .tpp for the four pairs of 2D and 3D
 * spaces.
 */
#include "crgExpandingFieldKernelWriter.tpp"

namespace crg
{
  namespace io
  {
    template class ExpandingFieldKernelWriter<3, 3>;
    template class ExpandingFieldKernelWriter<3, 2>;
    template class ExpandingFieldKernelWriter<2, 3>;
    template class ExpandingFieldKernelWriter<2, 2>;
  } // namespace io
} // namespace crg
