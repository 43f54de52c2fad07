#ifndef CRG_ITK_OPTIMIZER_CONTROL_INTERFACE_H
#define CRG_ITK_OPTIMIZER_CONTROL_INTERFACE_H

#include "crgOptimizerControlInterface.h"

#include <itkObject.h>

namespace itk
{
  class Optimizer;
}

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Control of an ITK optimizer: the optimizer-independent surface plus access to the wrapped
       * ITK optimizer. Deriving controls keep a reference to their optimizer. */
      class ITKOptimizerControlInterface : public ::itk::Object, public OptimizerControlInterface
      {
      public:
        using Self = ITKOptimizerControlInterface;
        using Superclass = ::itk::Object;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        using OptimizerBaseType = ::itk::Optimizer;

        const char* GetNameOfClass() const override;

        virtual OptimizerBaseType* getOptimizer() = 0;
        virtual const OptimizerBaseType* getOptimizer() const = 0;

        /** A new control of the same kind whose own new optimizer carries this optimizer's
         * settings. */
        virtual Pointer cloneControl() const = 0;

        /** The wrapped optimizer's own stop-condition description. */
        std::string getStopConditionDescription() const override;

        ITKOptimizerControlInterface(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKOptimizerControlInterface();
        ~ITKOptimizerControlInterface() override;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
