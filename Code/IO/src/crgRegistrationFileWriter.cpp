/*
 * Compiles the registration file writer for all four pairings of 2D and 3D.
 */
#include "crgRegistrationFileWriter.tpp"

namespace crg
{
  namespace io
  {
    template class RegistrationFileWriter<3, 3>;
    template class RegistrationFileWriter<3, 2>;
    template class RegistrationFileWriter<2, 3>;
    template class RegistrationFileWriter<2, 2>;
  } // namespace io
} // namespace crg
