#ifndef CRG_ITK_OPTIMIZER_CONTROL_H
#define CRG_ITK_OPTIMIZER_CONTROL_H

#include "crgITKSVNLOptimizerControlBase.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Control of a regular-step gradient descent optimizer (any ITK optimizer of that family):
       * it can stop, counts iterations against a maximum, minimises or maximises, and reports its
       * value, position and scales. Creates its own optimizer. stop() may come from another thread;
       * it relies on the optimizer's own stop flag. */
      template <class TConcreteOptimizer>
      class ITKOptimizerControl : public ITKSVNLOptimizerControlBase<TConcreteOptimizer>
      {
      public:
        using Self = ITKOptimizerControl<TConcreteOptimizer>;
        using Superclass = ITKSVNLOptimizerControlBase<TConcreteOptimizer>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKOptimizerControl, ITKSVNLOptimizerControlBase);
        itkNewMacro(Self);

        using typename Superclass::ConcreteOptimizerType;
        using typename Superclass::IterationCountType;
        using typename Superclass::SVNLMeasureType;

        bool canStop() const override;
        bool hasIterationCount() const override;
        bool hasMaxIterationCount() const override;
        bool canMinimize() const override;
        bool canMaximize() const override;
        bool hasCurrentValue() const override;
        /** Not the optimizer's Maximize flag. */
        bool isMinimizer() const override;
        /** The optimizer's Maximize flag. */
        bool isMaximizer() const override;
        void setMinimize(bool minimize) override;
        void setMaximize(bool maximize) override;

        ITKOptimizerControl(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKOptimizerControl();
        ~ITKOptimizerControl() override;

        /** The optimizer's StopOptimization; true. */
        bool doStop() override;
        IterationCountType doGetCurrentIteration() const override;
        IterationCountType doGetMaxIterations() const override;
        SVNLMeasureType doGetCurrentMeasure() const override;

        /** Initial position and scales, then direction, step lengths, relaxation, iteration count
         * and gradient tolerance. */
        void copyOptimizerSettings(const ConcreteOptimizerType* pSource,
                                   ConcreteOptimizerType* pDestination) const override;

        typename Superclass::Pointer createControl() const override;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKOptimizerControl.hxx"

#endif
