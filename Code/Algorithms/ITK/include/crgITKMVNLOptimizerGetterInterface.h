#ifndef CRG_ITK_MVNL_OPTIMIZER_GETTER_INTERFACE_H
#define CRG_ITK_MVNL_OPTIMIZER_GETTER_INTERFACE_H

#include "crgITKMVNLOptimizerControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which users reach the MVNL optimizer control of an algorithm. Stateless. */
      class ITKMVNLOptimizerGetterInterface
      {
      public:
        using OptimizerControlType = ::crg::algorithm::itk::ITKMVNLOptimizerControlInterface;

        virtual OptimizerControlType* getITKOptimizerControl() = 0;
        virtual const OptimizerControlType* getITKOptimizerControl() const = 0;

        virtual ~ITKMVNLOptimizerGetterInterface() = default;

      protected:
        ITKMVNLOptimizerGetterInterface() = default;
        ITKMVNLOptimizerGetterInterface(const ITKMVNLOptimizerGetterInterface&) = delete;
        ITKMVNLOptimizerGetterInterface& operator=(const ITKMVNLOptimizerGetterInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
