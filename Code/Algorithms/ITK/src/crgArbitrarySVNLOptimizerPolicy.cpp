/*
 * Gives the policy its out-of-line defaulted constructor and destructor, and the class name string
 * that the policy test checks word for word.
 */
#include "crgArbitrarySVNLOptimizerPolicy.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      ArbitrarySVNLOptimizerPolicy::ArbitrarySVNLOptimizerPolicy() = default;

      ArbitrarySVNLOptimizerPolicy::~ArbitrarySVNLOptimizerPolicy() = default;

      const char* ArbitrarySVNLOptimizerPolicy::GetNameOfClass() const
      {
        return "ArbitrarySVNLOptimizerPolicy";
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg
