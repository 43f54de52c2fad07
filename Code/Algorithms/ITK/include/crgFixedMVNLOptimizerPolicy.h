#ifndef CRG_FIXED_MVNL_OPTIMIZER_POLICY_H
#define CRG_FIXED_MVNL_OPTIMIZER_POLICY_H

#include "crgITKMVNLOptimizerGetterInterface.h"
#include "crgOptimizerGetterInterface.h"
#include "crgSealedOptimizerPolicy.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Optimizer policy with one multiple-valued optimizer of a fixed class, reachable by users
       * through its control (ITK-level and optimizer-independent). The control is
       * ITKOptimizerControl<TConcreteOptimizer>; include the header that specialises it for the
       * optimizer (e.g. crgITKLevenbergMarquardtOptimizer.h) before instantiating. */
      template <class TConcreteOptimizer>
      class FixedMVNLOptimizerPolicy : public SealedOptimizerPolicy<TConcreteOptimizer>,
                                       public facet::ITKMVNLOptimizerGetterInterface,
                                       public facet::OptimizerGetterInterface
      {
      public:
        using ITKOptimizerControlType = facet::ITKMVNLOptimizerGetterInterface::OptimizerControlType;
        using OptimizerBaseType = facet::OptimizerGetterInterface::OptimizerBaseType;

        ITKOptimizerControlType* getITKOptimizerControl() override { return this->getOptimizerInternal(); }
        const ITKOptimizerControlType* getITKOptimizerControl() const override { return this->getOptimizerInternal(); }

        OptimizerBaseType* getOptimizerControl() override { return this->getOptimizerInternal(); }
        const OptimizerBaseType* getOptimizerControl() const override { return this->getOptimizerInternal(); }

        ~FixedMVNLOptimizerPolicy() override = default;

      protected:
        FixedMVNLOptimizerPolicy() = default;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
