/*
 * Instantiates the field-by-field inversion functor and its helper for 2D and 3D, with equal input
 * and output dimensions.
 */
#include "crgFieldByFieldInversionFunctor.h"

namespace crg
{
  namespace core
  {
    namespace functors
    {
      template class FieldByFieldInversionFunctorHelper<2, 2>;
      template class FieldByFieldInversionFunctorHelper<3, 3>;
      template class FieldByFieldInversionFunctor<2, 2>;
      template class FieldByFieldInversionFunctor<3, 3>;
    } // namespace functors
  } // namespace core
} // namespace crg
