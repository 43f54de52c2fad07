/*
 * Implements the shared part of the optimizer controls around one smart pointer, which is null
 * until setOptimizer succeeds. The getters hand out that same object under different static types,
 * while position and scales are returned as copies. Cloning goes through two virtual steps:
 * createControl supplies a control with a fresh optimizer and copyOptimizerSettings fills it, so a
 * clone and its source do not share an optimizer. Position, scales and cloning dereference the
 * pointer, so an optimizer has to be set before they are used.
 */
#ifndef CRG_ITK_SVNL_OPTIMIZER_CONTROL_BASE_HXX
#define CRG_ITK_SVNL_OPTIMIZER_CONTROL_BASE_HXX

#include "crgExceptionObject.h"
#include "crgITKSVNLOptimizerControlBase.h"

#include <algorithm>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      template <class TConcreteOptimizer>
      ITKSVNLOptimizerControlBase<TConcreteOptimizer>::ITKSVNLOptimizerControlBase() = default;

      template <class TConcreteOptimizer>
      ITKSVNLOptimizerControlBase<TConcreteOptimizer>::~ITKSVNLOptimizerControlBase() = default;

      template <class TConcreteOptimizer>
      typename ITKSVNLOptimizerControlBase<TConcreteOptimizer>::OptimizerBaseType*
      ITKSVNLOptimizerControlBase<TConcreteOptimizer>::getOptimizer()
      {
        // Converts to the base type implicitly. The caller gets a plain pointer and no ownership,
        // so it must keep the control or a smart pointer of its own alive while using it.
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      const typename ITKSVNLOptimizerControlBase<TConcreteOptimizer>::OptimizerBaseType*
      ITKSVNLOptimizerControlBase<TConcreteOptimizer>::getOptimizer() const
      {
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      typename ITKSVNLOptimizerControlBase<TConcreteOptimizer>::SVNLOptimizerBaseType*
      ITKSVNLOptimizerControlBase<TConcreteOptimizer>::getSVNLOptimizer()
      {
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      const typename ITKSVNLOptimizerControlBase<TConcreteOptimizer>::SVNLOptimizerBaseType*
      ITKSVNLOptimizerControlBase<TConcreteOptimizer>::getSVNLOptimizer() const
      {
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      ITKOptimizerControlInterface::Pointer ITKSVNLOptimizerControlBase<TConcreteOptimizer>::cloneControl() const
      {
        // The virtual createControl picks the concrete kind, so this code serves each deriving
        // control unchanged.
        Pointer spClone = this->createControl();
        // The virtual call reaches the most derived override. An override has to call this class's
        // version as well, or the clone loses the initial position and scales.
        this->copyOptimizerSettings(_spOptimizer.GetPointer(), spClone->getConcreteOptimizer());
        // The returned smart pointer takes its own reference before spClone releases its one, so
        // the new control survives the return.
        return spClone.GetPointer();
      }

      template <class TConcreteOptimizer>
      void ITKSVNLOptimizerControlBase<TConcreteOptimizer>::setOptimizer(ConcreteOptimizerType* pOptimizer)
      {
        // Checked before the assignment, so a failed call changes neither the pointer nor the
        // modification time.
        if (pOptimizer == nullptr)
        {
          crgDefaultExceptionMacro(<< "Cannot set optimizer. Passe pointer to optimizer is NULL");
        }
        _spOptimizer = pOptimizer;
        // Needed although GetMTime looks at the optimizer too: replacing an optimizer of time 25
        // by one of time 12 could otherwise lower the reported time, and the exchange would go
        // unnoticed.
        this->Modified();
      }

      template <class TConcreteOptimizer>
      typename ITKSVNLOptimizerControlBase<TConcreteOptimizer>::ConcreteOptimizerType*
      ITKSVNLOptimizerControlBase<TConcreteOptimizer>::getConcreteOptimizer()
      {
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      const typename ITKSVNLOptimizerControlBase<TConcreteOptimizer>::ConcreteOptimizerType*
      ITKSVNLOptimizerControlBase<TConcreteOptimizer>::getConcreteOptimizer() const
      {
        return _spOptimizer.GetPointer();
      }

      template <class TConcreteOptimizer>
      bool ITKSVNLOptimizerControlBase<TConcreteOptimizer>::hasCurrentPosition() const
      {
        // A constant that does not look at the pointer: true says that this kind of optimizer has
        // a position, not that one has been set.
        return true;
      }

      template <class TConcreteOptimizer>
      bool ITKSVNLOptimizerControlBase<TConcreteOptimizer>::hasScales() const
      {
        return true;
      }

      template <class TConcreteOptimizer>
      ::itk::ModifiedTimeType ITKSVNLOptimizerControlBase<TConcreteOptimizer>::GetMTime() const
      {
        ::itk::ModifiedTimeType mTime = Superclass::GetMTime();
        // Without an optimizer the control's own time stands alone.
        if (_spOptimizer.IsNotNull())
        {
          // Lets changes made directly on the optimizer show in the control: with the control at
          // 10 and the optimizer at 25 the result is 25.
          mTime = std::max(mTime, _spOptimizer->GetMTime());
        }
        return mTime;
      }

      template <class TConcreteOptimizer>
      void ITKSVNLOptimizerControlBase<TConcreteOptimizer>::copyOptimizerSettings(
        const ConcreteOptimizerType* pSource, ConcreteOptimizerType* pDestination) const
      {
        // The start position is copied, not the current one, so a clone of an optimizer that has
        // already iterated begins from the same start.
        pDestination->SetInitialPosition(pSource->GetInitialPosition());
        pDestination->SetScales(pSource->GetScales());
      }

      template <class TConcreteOptimizer>
      typename ITKSVNLOptimizerControlBase<TConcreteOptimizer>::OptimizerPositionType
      ITKSVNLOptimizerControlBase<TConcreteOptimizer>::doGetCurrentPosition() const
      {
        const auto& position = _spOptimizer->GetCurrentPosition();
        // Sized from the source first, since the loop assigns by index. The result is a separate
        // array that later iterations do not alter; an empty position gives an empty result.
        OptimizerPositionType result(position.Size());
        for (unsigned int i = 0; i < position.Size(); ++i)
        {
          result[i] = position[i];
        }
        return result;
      }

      template <class TConcreteOptimizer>
      typename ITKSVNLOptimizerControlBase<TConcreteOptimizer>::OptimizerScalesType
      ITKSVNLOptimizerControlBase<TConcreteOptimizer>::doGetScales() const
      {
        const auto& scales = _spOptimizer->GetScales();
        // Same element-wise copy as for the position, so the caller cannot change the optimizer's
        // scales through the result.
        OptimizerScalesType result(scales.Size());
        for (unsigned int i = 0; i < scales.Size(); ++i)
        {
          result[i] = scales[i];
        }
        return result;
      }

      template <class TConcreteOptimizer>
      void ITKSVNLOptimizerControlBase<TConcreteOptimizer>::PrintSelf(std::ostream& os,
                                                                      ::itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "Optimizer: " << _spOptimizer.GetPointer() << std::endl;
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
