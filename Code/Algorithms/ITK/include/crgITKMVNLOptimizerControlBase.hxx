/*
 * Implements the control around one smart pointer, which starts null and is filled by
 * setOptimizer, as the Levenberg-Marquardt control does in its constructor. The getters hand out
 * that same object as different base types, while the position and scales queries copy its arrays
 * into new results. Cloning runs through two virtual steps, so deriving controls decide what is
 * created and which settings move across. An optimizer must be set before cloning or querying
 * position and scales, because those paths use the pointer directly.
 */
#ifndef CRG_ITK_MVNL_OPTIMIZER_CONTROL_BASE_HXX
#define CRG_ITK_MVNL_OPTIMIZER_CONTROL_BASE_HXX

#include "crgExceptionObject.h"
#include "crgITKMVNLOptimizerControlBase.h"

#include <algorithm>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      template <class TConcreteOptimizer>
      ITKMVNLOptimizerControlBase<TConcreteOptimizer>::ITKMVNLOptimizerControlBase() = default;

      template <class TConcreteOptimizer>
      ITKMVNLOptimizerControlBase<TConcreteOptimizer>::~ITKMVNLOptimizerControlBase() = default;

      template <class TConcreteOptimizer>
      typename ITKMVNLOptimizerControlBase<TConcreteOptimizer>::OptimizerBaseType*
      ITKMVNLOptimizerControlBase<TConcreteOptimizer>::getOptimizer()
      {
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      const typename ITKMVNLOptimizerControlBase<TConcreteOptimizer>::OptimizerBaseType*
      ITKMVNLOptimizerControlBase<TConcreteOptimizer>::getOptimizer() const
      {
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      typename ITKMVNLOptimizerControlBase<TConcreteOptimizer>::MVNLOptimizerBaseType*
      ITKMVNLOptimizerControlBase<TConcreteOptimizer>::getMVNLOptimizer()
      {
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      const typename ITKMVNLOptimizerControlBase<TConcreteOptimizer>::MVNLOptimizerBaseType*
      ITKMVNLOptimizerControlBase<TConcreteOptimizer>::getMVNLOptimizer() const
      {
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      ITKOptimizerControlInterface::Pointer ITKMVNLOptimizerControlBase<TConcreteOptimizer>::cloneControl() const
      {
        // The new control must already hold its own optimizer, since the next step writes into it.
        Pointer spClone = this->createControl();
        // An override that throws, as the Levenberg-Marquardt one does, ends the cloning here, and
        // spClone releases the new control.
        this->copyOptimizerSettings(this->getConcreteOptimizer(), spClone->getConcreteOptimizer());
        // The returned smart pointer takes its reference before spClone gives up its own, so the
        // clone survives the return.
        return spClone.GetPointer();
      }

      template <class TConcreteOptimizer>
      void ITKMVNLOptimizerControlBase<TConcreteOptimizer>::setOptimizer(ConcreteOptimizerType* pOptimizer)
      {
        // Checking before the assignment leaves the held optimizer and the modification time
        // untouched when the call fails.
        if (!pOptimizer)
        {
          crgDefaultExceptionMacro(<< "Cannot set optimizer. Passe pointer to optimizer is NULL");
        }
        _spOptimizer = pOptimizer;
        // Without this, a swap could go unnoticed: with the control at 40 and the optimizer at 50,
        // bringing in one at 30 would lower GetMTime from 50 to 40.
        this->Modified();
      }

      template <class TConcreteOptimizer>
      typename ITKMVNLOptimizerControlBase<TConcreteOptimizer>::ConcreteOptimizerType*
      ITKMVNLOptimizerControlBase<TConcreteOptimizer>::getConcreteOptimizer()
      {
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      const typename ITKMVNLOptimizerControlBase<TConcreteOptimizer>::ConcreteOptimizerType*
      ITKMVNLOptimizerControlBase<TConcreteOptimizer>::getConcreteOptimizer() const
      {
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      bool ITKMVNLOptimizerControlBase<TConcreteOptimizer>::hasCurrentPosition() const
      {
        return true;
      }

      template <class TConcreteOptimizer>
      bool ITKMVNLOptimizerControlBase<TConcreteOptimizer>::hasScales() const
      {
        return true;
      }

      template <class TConcreteOptimizer>
      ::itk::ModifiedTimeType ITKMVNLOptimizerControlBase<TConcreteOptimizer>::GetMTime() const
      {
        ::itk::ModifiedTimeType mTime = Superclass::GetMTime();
        if (_spOptimizer.IsNotNull())
        {
          // Settings changed directly on the optimizer do not touch the control's own time, so
          // they show up only through this maximum.
          mTime = std::max(mTime, _spOptimizer->GetMTime());
        }
        return mTime;
      }

      template <class TConcreteOptimizer>
      void ITKMVNLOptimizerControlBase<TConcreteOptimizer>::copyOptimizerSettings(
        const ConcreteOptimizerType* pSource, ConcreteOptimizerType* pDestination) const
      {
        // Settings that belong to one concrete optimizer are not covered here; a control that
        // needs them cloned must override this method.
        pDestination->SetInitialPosition(pSource->GetInitialPosition());
        pDestination->SetScales(pSource->GetScales());
        pDestination->SetUseCostFunctionGradient(pSource->GetUseCostFunctionGradient());
      }

      template <class TConcreteOptimizer>
      typename ITKMVNLOptimizerControlBase<TConcreteOptimizer>::OptimizerPositionType
      ITKMVNLOptimizerControlBase<TConcreteOptimizer>::doGetCurrentPosition() const
      {
        const auto& position = _spOptimizer->GetCurrentPosition();
        // std::copy does not grow its destination, so the result needs its full size first: 6
        // parameters give 6 elements, none gives an empty result.
        OptimizerPositionType result(position.Size());
        std::copy(position.begin(), position.end(), result.begin());
        return result;
      }

      template <class TConcreteOptimizer>
      typename ITKMVNLOptimizerControlBase<TConcreteOptimizer>::OptimizerScalesType
      ITKMVNLOptimizerControlBase<TConcreteOptimizer>::doGetScales() const
      {
        const auto& scales = _spOptimizer->GetScales();
        OptimizerScalesType result(scales.Size());
        std::copy(scales.begin(), scales.end(), result.begin());
        return result;
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
