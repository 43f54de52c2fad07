/*
 * Compiles the null kernel writer for all four pairings of 2D and 3D, mixed ones included.
 */
#include "crgNullRegistrationKernelWriter.tpp"

namespace crg
{
  namespace io
  {
    template class NullRegistrationKernelWriter<3, 3>;
    template class NullRegistrationKernelWriter<3, 2>;
    template class NullRegistrationKernelWriter<2, 3>;
    template class NullRegistrationKernelWriter<2, 2>;
  } // namespace io
} // namespace crg
