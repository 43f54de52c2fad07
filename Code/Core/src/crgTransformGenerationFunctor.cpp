#include "crgTransformGenerationFunctor.h"

namespace crg
{
  namespace core
  {
    namespace functors
    {
      template class TransformGenerationFunctor<2, 2>;
      template class TransformGenerationFunctor<3, 3>;
    } // namespace functors
  } // namespace core
} // namespace crg
