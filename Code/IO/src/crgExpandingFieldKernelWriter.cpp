#include "crgExpandingFieldKernelWriter.tpp"

namespace crg
{
  namespace io
  {
    template class ExpandingFieldKernelWriter<3, 3>;
  } // namespace io
} // namespace crg
