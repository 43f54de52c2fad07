#include "crgInvertingKernelWriter.tpp"

namespace crg
{
  namespace io
  {
    template class InvertingKernelWriter<3, 3>;
  } // namespace io
} // namespace crg
