#include "crgRegistrationFileWriter.tpp"

namespace crg
{
  namespace io
  {
    template class RegistrationFileWriter<3, 3>;
  } // namespace io
} // namespace crg
