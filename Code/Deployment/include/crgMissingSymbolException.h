#ifndef CRG_MISSING_SYMBOL_EXCEPTION_H
#define CRG_MISSING_SYMBOL_EXCEPTION_H

#include "crgInvalidDLLException.h"

namespace crg
{
  namespace deployment
  {
    /** An entry point of the algorithm library interface is missing. */
    class MissingSymbolException : public InvalidDLLException
    {
      crgExceptionClassBodyMacro(MissingSymbolException, InvalidDLLException)
    };
  }
}

#endif
