#ifndef CRG_OPTIMIZER_GETTER_INTERFACE_H
#define CRG_OPTIMIZER_GETTER_INTERFACE_H

#include "crgOptimizerControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which an algorithm hands out its optimizer control. Stateless. */
      class OptimizerGetterInterface
      {
      public:
        using OptimizerBaseType = ::crg::algorithm::OptimizerControlInterface;

        virtual OptimizerBaseType* getOptimizerControl() = 0;
        virtual const OptimizerBaseType* getOptimizerControl() const = 0;

        virtual ~OptimizerGetterInterface() = default;

      protected:
        OptimizerGetterInterface() = default;
        OptimizerGetterInterface(const OptimizerGetterInterface&) = delete;
        OptimizerGetterInterface& operator=(const OptimizerGetterInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
