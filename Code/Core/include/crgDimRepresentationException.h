#ifndef CRG_DIM_REPRESENTATION_EXCEPTION_H
#define CRG_DIM_REPRESENTATION_EXCEPTION_H

#include "crgRepresentationException.h"

namespace crg
{
  namespace core
  {
    /** A field representation of the wrong dimension. */
    class DimRepresentationException : public RepresentationException
    {
      crgExceptionClassBodyMacro(DimRepresentationException, RepresentationException)
    };

    std::ostream& operator<<(std::ostream& os, const DimRepresentationException& e);
  } // namespace core
} // namespace crg

#endif
