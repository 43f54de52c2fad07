#ifndef CRG_ITK_SVNL_OPTIMIZER_SETTER_INTERFACE_H
#define CRG_ITK_SVNL_OPTIMIZER_SETTER_INTERFACE_H

#include "crgITKSVNLOptimizerControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which users exchange the SVNL optimizer control of an algorithm. Stateless. */
      class ITKSVNLOptimizerSetterInterface
      {
      public:
        using OptimizerControlType = ::crg::algorithm::itk::ITKSVNLOptimizerControlInterface;

        virtual void setITKOptimizerControl(OptimizerControlType* pOptimizer) = 0;

        virtual ~ITKSVNLOptimizerSetterInterface() = default;

      protected:
        ITKSVNLOptimizerSetterInterface() = default;
        ITKSVNLOptimizerSetterInterface(const ITKSVNLOptimizerSetterInterface&) = delete;
        ITKSVNLOptimizerSetterInterface& operator=(const ITKSVNLOptimizerSetterInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
