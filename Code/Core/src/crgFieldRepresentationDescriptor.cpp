/*
 * Instantiates the field representation descriptor for two and three dimensions.
 */
#include "crgFieldRepresentationDescriptor.h"

namespace crg
{
  namespace core
  {
    template class FieldRepresentationDescriptor<2>;
    template class FieldRepresentationDescriptor<3>;
  } // namespace core
} // namespace crg
