#include "crgFieldKernelLoader.tpp"

namespace crg
{
  namespace io
  {
    template class FieldKernelLoader<2, 2>;
    template class FieldKernelLoader<3, 3>;
  } // namespace io
} // namespace crg
