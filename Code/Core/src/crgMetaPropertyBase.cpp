/*
 * Prints a fixed placeholder line for properties without a PrintSelf() of their own.
 */
#include "crgMetaPropertyBase.h"

namespace crg
{
  namespace core
  {
    void MetaPropertyBase::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      os << indent << "[UNKNOWN_PRINT_CHARACTERISTICS]" << std::endl;
    }
  } // namespace core
} // namespace crg
