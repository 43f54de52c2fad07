/*
 * Instantiates the functor template explicitly for the argument pairs 2-2, 3-3, 2-3 and 3-2, so
 * that their code is emitted here.
 */
#include "crgTransformGenerationFunctor.h"

namespace crg
{
  namespace core
  {
    namespace functors
    {
      template class TransformGenerationFunctor<2, 2>;
      template class TransformGenerationFunctor<3, 3>;
      template class TransformGenerationFunctor<2, 3>;
      template class TransformGenerationFunctor<3, 2>;
    } // namespace functors
  } // namespace core
} // namespace crg
