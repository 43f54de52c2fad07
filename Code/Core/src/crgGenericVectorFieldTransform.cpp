/*
 * Instantiates the vector field transform for each pairing of 2 and 3 dimensions.
 */
#include "crgGenericVectorFieldTransform.h"

namespace itk
{
  template class GenericVectorFieldTransform<double, 2, 2>;
  template class GenericVectorFieldTransform<double, 3, 3>;
  template class GenericVectorFieldTransform<double, 2, 3>;
  template class GenericVectorFieldTransform<double, 3, 2>;
} // namespace itk
