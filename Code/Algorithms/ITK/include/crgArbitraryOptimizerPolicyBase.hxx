/*
 * Keeps one exchangeable optimizer control for an algorithm and reports each exchange through a
 * command callback. The setter drives everything: it announces the old control, moves the time
 * validator and the smart pointer to the new one, then announces that. The getters hand out the
 * stored pointer, and the modification time comes from the validator, so both must always refer to
 * the same control. After assembly the metric's direction can be pushed into the control. The
 * header declares the SVNL and MVNL instantiations extern, so code including only the header links
 * against explicit instantiations of these definitions.
 */
#ifndef CRG_ARBITRARY_OPTIMIZER_POLICY_BASE_HXX
#define CRG_ARBITRARY_OPTIMIZER_POLICY_BASE_HXX

#include "crgAlgorithmEvents.h"
#include "crgArbitraryOptimizerPolicyBase.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      // Smart pointers start out null, so a new policy has no control and exchanges silently until
      // a callback is set.
      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::ArbitraryOptimizerPolicyBase()
        : _automaticOptimizationDirection(true)
      {
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::~ArbitraryOptimizerPolicyBase()
      {
        // The validator lets go first, while the smart pointer still holds the control. The fields
        // are cleared directly instead of through the setter, so no unregister event is sent
        // during destruction.
        _mTimeValidator.setWatchedObject(nullptr);
        _spOptimizerControl = nullptr;
        _spOnChange = nullptr;
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      void ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::setITKOptimizerControl(
        OptimizerControlType* pOptimizer)
      {
        // Also covers null on an empty policy. Without this check, setting the same control again
        // would send an unregister and register pair for it.
        if (pOptimizer == _spOptimizerControl.GetPointer())
        {
          return;
        }

        // Sent before anything changes, so a handler that calls the getters still sees the old
        // control. The first exchange on an empty policy, null to A, sends this event too, with
        // null data.
        if (_spOnChange.IsNotNull())
        {
          ::crg::events::UnregisterAlgorithmComponentEvent unregisterEvent(
            static_cast<void*>(_spOptimizerControl.GetPointer()), "Unregister current optimizer");
          // The cast selects one of the two Execute overloads, for const and non-const callers; a
          // bare nullptr would be ambiguous. The event is a local object, so a handler must not
          // keep its address.
          _spOnChange->Execute(static_cast<::itk::Object*>(nullptr), unregisterEvent);
        }

        // The validator switches while the old control is still referenced; the next assignment
        // may drop its last reference.
        _mTimeValidator.setWatchedObject(pOptimizer);
        _spOptimizerControl = pOptimizer;

        // By now the getters return the new control and the policy holds a reference to it.
        // Clearing the policy, A to null, still sends this event, with null data.
        if (_spOnChange.IsNotNull())
        {
          ::crg::events::RegisterAlgorithmComponentEvent registerEvent(static_cast<void*>(pOptimizer),
                                                                       "Register new optimizer");
          _spOnChange->Execute(static_cast<::itk::Object*>(nullptr), registerEvent);
        }
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      typename ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::OptimizerControlType*
      ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::getITKOptimizerControl()
      {
        // The caller gets a plain pointer without a reference of its own; an exchange may destroy
        // the control unless the caller holds it in a smart pointer.
        return _spOptimizerControl.GetPointer();
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      const typename ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet,
                                                  TGetterFacet>::OptimizerControlType*
      ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::getITKOptimizerControl() const
      {
        return _spOptimizerControl.GetPointer();
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      facet::OptimizerGetterInterface::OptimizerBaseType*
      ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::getOptimizerControl()
      {
        // Implicit conversion to the base interface; a null control stays null.
        return _spOptimizerControl.GetPointer();
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      const facet::OptimizerGetterInterface::OptimizerBaseType*
      ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::getOptimizerControl() const
      {
        return _spOptimizerControl.GetPointer();
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      typename ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::MTimeType
      ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::GetMTime() const
      {
        // Asking the control itself would need a null check, and the time could fall when a
        // control with an older time is put in.
        return _mTimeValidator.getMTime();
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      void ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet,
                                        TGetterFacet>::setAutomaticOptimizationDirection(bool automatic)
      {
        // Only stores the flag, which is read in prepareOptimizerAfterAssembly. Switching it off
        // later does not undo a direction already written to the control.
        _automaticOptimizationDirection = automatic;
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      bool ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet,
                                        TGetterFacet>::getAutomaticOptimizationDirection() const
      {
        return _automaticOptimizationDirection;
      }

      // Virtual, but the setter and the prepare step use the stored pointer directly, so an
      // override does not redirect them.
      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      typename ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::OptimizerControlType*
      ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::getOptimizerInternal()
      {
        return _spOptimizerControl.GetPointer();
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      const typename ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet,
                                                  TGetterFacet>::OptimizerControlType*
      ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::getOptimizerInternal() const
      {
        return _spOptimizerControl.GetPointer();
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      void ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::setComponentChangeCallback(
        ::itk::Command* pCallback)
      {
        // A control that is already stored is not announced to the new callback; only later
        // exchanges are.
        _spOnChange = pCallback;
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      void ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet, TGetterFacet>::prepareOptimizer()
      {
      }

      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      void ArbitraryOptimizerPolicyBase<TOptimizerControl, TSetterFacet,
                                        TGetterFacet>::prepareOptimizerAfterAssembly(bool minimize)
      {
        // With the flag on, each call overwrites a direction the user set on the control: minimize
        // = false turns a minimising control into a maximising one. With it off, the user's
        // setting stays.
        if (_automaticOptimizationDirection && _spOptimizerControl.IsNotNull())
        {
          _spOptimizerControl->setMinimize(minimize);
        }
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
