/*
 * Offers one sealed single-valued optimizer through two facets, one at ITK level and one
 * independent of the optimizer type. Both pairs of getters start from getOptimizerInternal() of
 * the policy base and differ only in the type to which the pointer is converted. The internal
 * control must therefore convert implicitly to both facet types.
 */
#ifndef CRG_FIXED_SVNL_OPTIMIZER_POLICY_H
#define CRG_FIXED_SVNL_OPTIMIZER_POLICY_H

#include "crgITKSVNLOptimizerGetterInterface.h"
#include "crgOptimizerGetterInterface.h"
#include "crgSealedOptimizerPolicy.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Optimizer policy with one single-valued optimizer of a fixed class, reachable by users
       * through its control (ITK-level and optimizer-independent). */
      template <class TConcreteOptimizer>
      class FixedSVNLOptimizerPolicy : public SealedOptimizerPolicy<TConcreteOptimizer>,
                                       public facet::ITKSVNLOptimizerGetterInterface,
                                       public facet::OptimizerGetterInterface
      {
      public:
        using ITKOptimizerControlType = facet::ITKSVNLOptimizerGetterInterface::OptimizerControlType;
        using OptimizerBaseType = facet::OptimizerGetterInterface::OptimizerBaseType;

        ITKOptimizerControlType* getITKOptimizerControl() override { return this->getOptimizerInternal(); }
        const ITKOptimizerControlType* getITKOptimizerControl() const override { return this->getOptimizerInternal(); }

        // A separate name from the ITK-level getter keeps the two facets apart, as overrides that
        // differ only in an unrelated return type could not coexist.
        OptimizerBaseType* getOptimizerControl() override { return this->getOptimizerInternal(); }
        const OptimizerBaseType* getOptimizerControl() const override { return this->getOptimizerInternal(); }

        ~FixedSVNLOptimizerPolicy() override = default;

      protected:
        FixedSVNLOptimizerPolicy() = default;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
