#ifndef CRG_ITK_MVNL_OPTIMIZER_SETTER_INTERFACE_H
#define CRG_ITK_MVNL_OPTIMIZER_SETTER_INTERFACE_H

#include "crgITKMVNLOptimizerControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which users exchange the MVNL optimizer control of an algorithm. Stateless. */
      class ITKMVNLOptimizerSetterInterface
      {
      public:
        using OptimizerControlType = ::crg::algorithm::itk::ITKMVNLOptimizerControlInterface;

        virtual void setITKOptimizerControl(OptimizerControlType* pOptimizer) = 0;

        virtual ~ITKMVNLOptimizerSetterInterface() = default;

      protected:
        ITKMVNLOptimizerSetterInterface() = default;
        ITKMVNLOptimizerSetterInterface(const ITKMVNLOptimizerSetterInterface&) = delete;
        ITKMVNLOptimizerSetterInterface& operator=(const ITKMVNLOptimizerSetterInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
