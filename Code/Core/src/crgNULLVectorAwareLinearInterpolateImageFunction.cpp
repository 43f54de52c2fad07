/*
 * Instantiates the interpolator for 2D and 3D images of double vectors, with double as second
 * template argument.
 */
#include "crgNULLVectorAwareLinearInterpolateImageFunction.h"

namespace itk
{
  namespace crg
  {
    template class NULLVectorAwareLinearInterpolateImageFunction<Image<Vector<double, 2>, 2>, double>;
    template class NULLVectorAwareLinearInterpolateImageFunction<Image<Vector<double, 3>, 3>, double>;
  } // namespace crg
} // namespace itk
