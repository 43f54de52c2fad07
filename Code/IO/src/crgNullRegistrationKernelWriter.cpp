#include "crgNullRegistrationKernelWriter.tpp"

namespace crg
{
  namespace io
  {
    template class NullRegistrationKernelWriter<3, 3>;
  } // namespace io
} // namespace crg
