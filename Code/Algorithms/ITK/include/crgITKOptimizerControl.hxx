/*
 * Adapts an ITK regular-step gradient descent optimizer to the common control interface. The
 * constructor creates the optimizer, and the queries, the stop request and the direction setters
 * forward to it. Minimizing and maximizing are two views of the optimizer's single Maximize flag,
 * so they cannot contradict each other. A duplicate control is built from createControl() for the
 * object and copyOptimizerSettings() for its settings.
 */
#ifndef CRG_ITK_OPTIMIZER_CONTROL_HXX
#define CRG_ITK_OPTIMIZER_CONTROL_HXX

#include "crgITKOptimizerControl.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      template <class TConcreteOptimizer>
      ITKOptimizerControl<TConcreteOptimizer>::ITKOptimizerControl()
      {
        // The other methods dereference the optimizer without a null test, so it has to exist from
        // here on. The member lives in a base that depends on the template parameter, hence the
        // explicit this->.
        this->_spOptimizer = TConcreteOptimizer::New();
      }

      template <class TConcreteOptimizer>
      ITKOptimizerControl<TConcreteOptimizer>::~ITKOptimizerControl() = default;

      template <class TConcreteOptimizer>
      bool ITKOptimizerControl<TConcreteOptimizer>::canStop() const
      {
        return true;
      }

      template <class TConcreteOptimizer>
      bool ITKOptimizerControl<TConcreteOptimizer>::hasIterationCount() const
      {
        return true;
      }

      template <class TConcreteOptimizer>
      bool ITKOptimizerControl<TConcreteOptimizer>::hasMaxIterationCount() const
      {
        return true;
      }

      template <class TConcreteOptimizer>
      bool ITKOptimizerControl<TConcreteOptimizer>::canMinimize() const
      {
        return true;
      }

      template <class TConcreteOptimizer>
      bool ITKOptimizerControl<TConcreteOptimizer>::canMaximize() const
      {
        return true;
      }

      template <class TConcreteOptimizer>
      bool ITKOptimizerControl<TConcreteOptimizer>::hasCurrentValue() const
      {
        // A constant answer that does not look at the optimizer's progress, so it is true before
        // the first iteration as well.
        return true;
      }

      template <class TConcreteOptimizer>
      bool ITKOptimizerControl<TConcreteOptimizer>::isMinimizer() const
      {
        return !this->_spOptimizer->GetMaximize();
      }

      template <class TConcreteOptimizer>
      bool ITKOptimizerControl<TConcreteOptimizer>::isMaximizer() const
      {
        return this->_spOptimizer->GetMaximize();
      }

      template <class TConcreteOptimizer>
      void ITKOptimizerControl<TConcreteOptimizer>::setMinimize(bool minimize)
      {
        // Passing false does more than switch minimizing off: it makes the optimizer maximize.
        // After setMinimize(true) and then setMaximize(true) the flag is true, as the last call
        // decides.
        this->_spOptimizer->SetMaximize(!minimize);
      }

      template <class TConcreteOptimizer>
      void ITKOptimizerControl<TConcreteOptimizer>::setMaximize(bool maximize)
      {
        this->_spOptimizer->SetMaximize(maximize);
      }

      template <class TConcreteOptimizer>
      bool ITKOptimizerControl<TConcreteOptimizer>::doStop()
      {
        // The optimizer tests its stop flag between iterations, so a metric evaluation already in
        // progress is completed first.
        this->_spOptimizer->StopOptimization();
        return true;
      }

      template <class TConcreteOptimizer>
      typename ITKOptimizerControl<TConcreteOptimizer>::IterationCountType
      ITKOptimizerControl<TConcreteOptimizer>::doGetCurrentIteration() const
      {
        return static_cast<IterationCountType>(this->_spOptimizer->GetCurrentIteration());
      }

      template <class TConcreteOptimizer>
      typename ITKOptimizerControl<TConcreteOptimizer>::IterationCountType
      ITKOptimizerControl<TConcreteOptimizer>::doGetMaxIterations() const
      {
        return static_cast<IterationCountType>(this->_spOptimizer->GetNumberOfIterations());
      }

      template <class TConcreteOptimizer>
      typename ITKOptimizerControl<TConcreteOptimizer>::SVNLMeasureType
      ITKOptimizerControl<TConcreteOptimizer>::doGetCurrentMeasure() const
      {
        // Returns the value stored by the optimizer; the metric is not evaluated again.
        return this->_spOptimizer->GetValue();
      }

      template <class TConcreteOptimizer>
      void ITKOptimizerControl<TConcreteOptimizer>::copyOptimizerSettings(const ConcreteOptimizerType* pSource,
                                                                          ConcreteOptimizerType* pDestination) const
      {
        // The base copies the initial position and the scales. Progress such as the current
        // iteration is not among the settings copied below.
        Superclass::copyOptimizerSettings(pSource, pDestination);
        pDestination->SetMaximize(pSource->GetMaximize());
        pDestination->SetMaximumStepLength(pSource->GetMaximumStepLength());
        pDestination->SetMinimumStepLength(pSource->GetMinimumStepLength());
        pDestination->SetRelaxationFactor(pSource->GetRelaxationFactor());
        pDestination->SetNumberOfIterations(pSource->GetNumberOfIterations());
        pDestination->SetGradientMagnitudeTolerance(pSource->GetGradientMagnitudeTolerance());
      }

      template <class TConcreteOptimizer>
      typename ITKOptimizerControl<TConcreteOptimizer>::Superclass::Pointer
      ITKOptimizerControl<TConcreteOptimizer>::createControl() const
      {
        // The returned smart pointer takes its own reference from the raw pointer before the
        // temporary from New() is destroyed, so the new control survives the return.
        return Self::New().GetPointer();
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
