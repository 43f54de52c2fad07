#ifndef CRG_ARBITRARY_SVNL_OPTIMIZER_POLICY_H
#define CRG_ARBITRARY_SVNL_OPTIMIZER_POLICY_H

#include "crgArbitraryOptimizerPolicyBase.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Optimizer policy whose SVNL optimizer control can be exchanged by the algorithm's user. */
      class ArbitrarySVNLOptimizerPolicy : public ArbitrarySVNLOptimizerPolicyBase
      {
      public:
        using Self = ArbitrarySVNLOptimizerPolicy;
        using Superclass = ArbitrarySVNLOptimizerPolicyBase;

        virtual const char* GetNameOfClass() const;

        ~ArbitrarySVNLOptimizerPolicy() override;

        ArbitrarySVNLOptimizerPolicy(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ArbitrarySVNLOptimizerPolicy();
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
