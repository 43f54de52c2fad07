/*
 * Defines the policy's defaulted constructor and destructor out of line, together with the class
 * name that the policy test compares literally.
 */
#include "crgArbitraryMVNLOptimizerPolicy.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      ArbitraryMVNLOptimizerPolicy::ArbitraryMVNLOptimizerPolicy() = default;

      ArbitraryMVNLOptimizerPolicy::~ArbitraryMVNLOptimizerPolicy() = default;

      const char* ArbitraryMVNLOptimizerPolicy::GetNameOfClass() const
      {
        return "ArbitraryMVNLOptimizerPolicy";
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg
