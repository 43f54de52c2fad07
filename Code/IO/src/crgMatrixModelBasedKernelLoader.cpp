#include "crgMatrixModelBasedKernelLoader.tpp"

namespace crg
{
  namespace io
  {
    template class MatrixModelBasedKernelLoader<2>;
    template class MatrixModelBasedKernelLoader<3>;
  } // namespace io
} // namespace crg
