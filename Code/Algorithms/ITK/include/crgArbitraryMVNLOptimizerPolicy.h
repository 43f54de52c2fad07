#ifndef CRG_ARBITRARY_MVNL_OPTIMIZER_POLICY_H
#define CRG_ARBITRARY_MVNL_OPTIMIZER_POLICY_H

#include "crgArbitraryOptimizerPolicyBase.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Optimizer policy whose MVNL optimizer control can be exchanged by the algorithm's user. */
      class ArbitraryMVNLOptimizerPolicy : public ArbitraryMVNLOptimizerPolicyBase
      {
      public:
        using Self = ArbitraryMVNLOptimizerPolicy;
        using Superclass = ArbitraryMVNLOptimizerPolicyBase;

        virtual const char* GetNameOfClass() const;

        ~ArbitraryMVNLOptimizerPolicy() override;

        ArbitraryMVNLOptimizerPolicy(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ArbitraryMVNLOptimizerPolicy();
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
