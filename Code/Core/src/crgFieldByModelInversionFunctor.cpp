/*
 * Instantiates the functor that inverts a field by model, and its helper, for 2D to 2D and 3D to
 * 3D.
 */
#include "crgFieldByModelInversionFunctor.h"

namespace crg
{
  namespace core
  {
    namespace functors
    {
      template class FieldByModelInversionFunctorHelper<2, 2>;
      template class FieldByModelInversionFunctorHelper<3, 3>;
      template class FieldByModelInversionFunctor<2, 2>;
      template class FieldByModelInversionFunctor<3, 3>;
    } // namespace functors
  } // namespace core
} // namespace crg
