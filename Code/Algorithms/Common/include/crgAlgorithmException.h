#ifndef CRG_ALGORITHM_EXCEPTION_H
#define CRG_ALGORITHM_EXCEPTION_H

#include "crgExceptionObject.h"

namespace crg
{
  namespace algorithm
  {
    /** Failure of a registration algorithm; raised by the framework's throw convention. */
    class AlgorithmException : public ::crg::core::ExceptionObject
    {
      crgExceptionClassBodyMacro(AlgorithmException, ::crg::core::ExceptionObject)
    };

    std::ostream& operator<<(std::ostream& os, const AlgorithmException& e);
  } // namespace algorithm
} // namespace crg

#endif
