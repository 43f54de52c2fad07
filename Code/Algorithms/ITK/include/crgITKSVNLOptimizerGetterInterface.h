#ifndef CRG_ITK_SVNL_OPTIMIZER_GETTER_INTERFACE_H
#define CRG_ITK_SVNL_OPTIMIZER_GETTER_INTERFACE_H

#include "crgITKSVNLOptimizerControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which users reach the SVNL optimizer control of an algorithm. Stateless. */
      class ITKSVNLOptimizerGetterInterface
      {
      public:
        using OptimizerControlType = ::crg::algorithm::itk::ITKSVNLOptimizerControlInterface;

        virtual OptimizerControlType* getITKOptimizerControl() = 0;
        virtual const OptimizerControlType* getITKOptimizerControl() const = 0;

        virtual ~ITKSVNLOptimizerGetterInterface() = default;

      protected:
        ITKSVNLOptimizerGetterInterface() = default;
        ITKSVNLOptimizerGetterInterface(const ITKSVNLOptimizerGetterInterface&) = delete;
        ITKSVNLOptimizerGetterInterface& operator=(const ITKSVNLOptimizerGetterInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
