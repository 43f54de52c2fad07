/*
 * Compiles the null kernel loader for all four pairings of 2D and 3D, mixed ones included.
 */
#include "crgNullRegistrationKernelLoader.tpp"

namespace crg
{
  namespace io
  {
    template class NullRegistrationKernelLoader<2, 2>;
    template class NullRegistrationKernelLoader<2, 3>;
    template class NullRegistrationKernelLoader<3, 3>;
    template class NullRegistrationKernelLoader<3, 2>;
  } // namespace io
} // namespace crg
