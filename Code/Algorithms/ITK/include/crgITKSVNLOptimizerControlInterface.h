#ifndef CRG_ITK_SVNL_OPTIMIZER_CONTROL_INTERFACE_H
#define CRG_ITK_SVNL_OPTIMIZER_CONTROL_INTERFACE_H

#include "crgITKOptimizerControlInterface.h"

namespace itk
{
  class SingleValuedNonLinearOptimizer;
}

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Control of an ITK single-valued non-linear optimizer; its measure is one double. */
      class ITKSVNLOptimizerControlInterface : public ITKOptimizerControlInterface
      {
      public:
        using Self = ITKSVNLOptimizerControlInterface;
        using Superclass = ITKOptimizerControlInterface;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        using SVNLOptimizerBaseType = ::itk::SingleValuedNonLinearOptimizer;
        using SVNLMeasureType = double;

        const char* GetNameOfClass() const override;

        virtual SVNLOptimizerBaseType* getSVNLOptimizer() = 0;
        virtual const SVNLOptimizerBaseType* getSVNLOptimizer() const = 0;

        /** doGetCurrentMeasure when hasCurrentValue is true, else 0. */
        virtual SVNLMeasureType getCurrentMeasure() const;

      protected:
        virtual SVNLMeasureType doGetCurrentMeasure() const = 0;

        /** The one value of doGetCurrentMeasure as a vector. */
        OptimizerMeasureType doGetCurrentValue() const override;

        ITKSVNLOptimizerControlInterface();
        ~ITKSVNLOptimizerControlInterface() override;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
