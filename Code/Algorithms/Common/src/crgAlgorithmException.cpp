/*
 * Defines the exception class through the shared definition macro and adds a stream operator that
 * forwards to its Print.
 */
#include "crgAlgorithmException.h"

namespace crg
{
  namespace algorithm
  {
    crgExceptionClassDefinitionMacro(AlgorithmException, "crg::AlgorithmException")

    std::ostream& operator<<(std::ostream& os, const AlgorithmException& e)
    {
      e.Print(os);
      return os;
    }
  } // namespace algorithm
} // namespace crg
