/*
 * Instantiates the registration template for the four pairings of 2 and 3 dimensions.
 */
#include "crgRegistration.h"

namespace crg
{
  namespace core
  {
    template class Registration<2, 2>;
    template class Registration<3, 3>;
    template class Registration<2, 3>;
    template class Registration<3, 2>;
  } // namespace core
} // namespace crg
