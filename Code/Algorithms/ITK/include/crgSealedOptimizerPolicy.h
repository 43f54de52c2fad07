#ifndef CRG_SEALED_OPTIMIZER_POLICY_H
#define CRG_SEALED_OPTIMIZER_POLICY_H

#include "crgITKOptimizerControl.h"

#include <itkCommand.h>

#include <algorithm>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Holds the control of the optimizer of an ITK algorithm; created with the policy and never
       * exchanged. Part of its algorithm object. */
      template <class TConcreteOptimizer>
      class SealedOptimizerPolicy
      {
      public:
        using OptimizerControlType = ITKOptimizerControl<TConcreteOptimizer>;
        using OptimizerControlPointer = typename OptimizerControlType::Pointer;
        using MTimeType = ::itk::ModifiedTimeType;

        /** The later of the policy's stamp and the control's modification time. */
        virtual MTimeType GetMTime() const { return std::max(_mTime, _spOptimizerControl->GetMTime()); }

        virtual ~SealedOptimizerPolicy() = default;

        SealedOptimizerPolicy(const SealedOptimizerPolicy&) = delete;
        SealedOptimizerPolicy& operator=(const SealedOptimizerPolicy&) = delete;

      protected:
        SealedOptimizerPolicy() : _mTime(0), _spOptimizerControl(OptimizerControlType::New()) {}

        /** Before the algorithm assembles its registration method; empty. */
        virtual void prepareOptimizer() {}
        /** After assembly: the optimizer minimises when the metric asks for it, else maximises. */
        virtual void prepareOptimizerAfterAssembly(bool minimize) { _spOptimizerControl->setMinimize(minimize); }

        virtual OptimizerControlType* getOptimizerInternal() { return _spOptimizerControl.GetPointer(); }
        virtual const OptimizerControlType* getOptimizerInternal() const { return _spOptimizerControl.GetPointer(); }

        /** Set once by the owning algorithm while it is built. */
        void setComponentChangeCallback(::itk::Command* pCallback) { _spOnChange = pCallback; }

        ::itk::Command::Pointer _spOnChange;

      private:
        MTimeType _mTime;
        OptimizerControlPointer _spOptimizerControl;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
