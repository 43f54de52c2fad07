#include "crgFieldKernelLoaderBase.tpp"

namespace crg
{
  namespace io
  {
    template class FieldKernelLoaderBase<2, 2>;
    template class FieldKernelLoaderBase<3, 3>;
  } // namespace io
} // namespace crg
