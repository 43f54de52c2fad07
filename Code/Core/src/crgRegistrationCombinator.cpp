#include "crgRegistrationCombinator.h"

namespace crg
{
  namespace core
  {
    template class RegistrationCombinator<Registration<3, 3>, Registration<3, 3>>;
  } // namespace core
} // namespace crg
