#include "crgMatrixModelBasedKernelWriter.tpp"

namespace crg
{
  namespace io
  {
    template class MatrixModelBasedKernelWriter<3, 3>;
  } // namespace io
} // namespace crg
