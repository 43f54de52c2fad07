#include "crgGenericVectorFieldTransform.h"

namespace itk
{
  template class GenericVectorFieldTransform<double, 2, 2>;
  template class GenericVectorFieldTransform<double, 3, 3>;
} // namespace itk
