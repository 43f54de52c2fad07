#ifndef CRG_ITK_MVNL_OPTIMIZER_CONTROL_INTERFACE_H
#define CRG_ITK_MVNL_OPTIMIZER_CONTROL_INTERFACE_H

#include "crgITKOptimizerControlInterface.h"

namespace itk
{
  class MultipleValuedNonLinearOptimizer;
}

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Control of an ITK multiple-valued non-linear optimizer; its measure is an array. */
      class ITKMVNLOptimizerControlInterface : public ITKOptimizerControlInterface
      {
      public:
        using Self = ITKMVNLOptimizerControlInterface;
        using Superclass = ITKOptimizerControlInterface;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        using MVNLOptimizerBaseType = ::itk::MultipleValuedNonLinearOptimizer;
        using MVNLMeasureType = ::itk::Array<double>;

        const char* GetNameOfClass() const override;

        virtual MVNLOptimizerBaseType* getMVNLOptimizer() = 0;
        virtual const MVNLOptimizerBaseType* getMVNLOptimizer() const = 0;

        /** doGetCurrentMeasure when hasCurrentValue is true, else an empty array. */
        virtual MVNLMeasureType getCurrentMeasure() const;

      protected:
        virtual MVNLMeasureType doGetCurrentMeasure() const = 0;

        /** The elements of doGetCurrentMeasure, in order. */
        OptimizerMeasureType doGetCurrentValue() const override;

        ITKMVNLOptimizerControlInterface();
        ~ITKMVNLOptimizerControlInterface() override;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
