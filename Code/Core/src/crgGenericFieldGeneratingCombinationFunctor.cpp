#include "crgGenericFieldGeneratingCombinationFunctor.h"

namespace crg
{
  namespace core
  {
    namespace functors
    {
      template class GenericFieldGeneratingCombinationFunctor<3, 3, 3>;
    } // namespace functors
  } // namespace core
} // namespace crg
