/*
 * Compiles the matrix model based kernel writer for all four pairings of 2D and 3D.
 */
#include "crgMatrixModelBasedKernelWriter.tpp"

namespace crg
{
  namespace io
  {
    template class MatrixModelBasedKernelWriter<3, 3>;
    template class MatrixModelBasedKernelWriter<3, 2>;
    template class MatrixModelBasedKernelWriter<2, 3>;
    template class MatrixModelBasedKernelWriter<2, 2>;
  } // namespace io
} // namespace crg
