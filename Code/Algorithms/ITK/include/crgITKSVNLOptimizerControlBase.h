#ifndef CRG_ITK_SVNL_OPTIMIZER_CONTROL_BASE_H
#define CRG_ITK_SVNL_OPTIMIZER_CONTROL_BASE_H

#include "crgITKSVNLOptimizerControlInterface.h"

#include <itkSingleValuedNonLinearOptimizer.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Common part of the controls of one concrete single-valued non-linear ITK optimizer class:
       * holds the optimizer, answers the optimizer getters, position and scales, and clones itself
       * with the optimizer's settings. No locks: queries made while the optimizer iterates in
       * another thread read what the optimizer publishes. */
      template <class TConcreteOptimizer>
      class ITKSVNLOptimizerControlBase : public ITKSVNLOptimizerControlInterface
      {
      public:
        using Self = ITKSVNLOptimizerControlBase<TConcreteOptimizer>;
        using Superclass = ITKSVNLOptimizerControlInterface;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKSVNLOptimizerControlBase, ITKSVNLOptimizerControlInterface);

        using ConcreteOptimizerType = TConcreteOptimizer;
        using ConcreteOptimizerPointer = typename ConcreteOptimizerType::Pointer;

        OptimizerBaseType* getOptimizer() override;
        const OptimizerBaseType* getOptimizer() const override;
        SVNLOptimizerBaseType* getSVNLOptimizer() override;
        const SVNLOptimizerBaseType* getSVNLOptimizer() const override;

        /** createControl, then copyOptimizerSettings from this optimizer into the new one. */
        ITKOptimizerControlInterface::Pointer cloneControl() const override;

        /** Stores the optimizer and marks the control modified (also for the stored optimizer).
         * Throws for null, keeping the stored optimizer. */
        virtual void setOptimizer(ConcreteOptimizerType* pOptimizer);
        virtual ConcreteOptimizerType* getConcreteOptimizer();
        virtual const ConcreteOptimizerType* getConcreteOptimizer() const;

        /** True. */
        bool hasCurrentPosition() const override;
        /** True. */
        bool hasScales() const override;

        /** The later of the control's and the optimizer's modification time. */
        ::itk::ModifiedTimeType GetMTime() const override;

      protected:
        ITKSVNLOptimizerControlBase();
        ~ITKSVNLOptimizerControlBase() override;

        /** Copies the initial position and the scales; deriving controls add their settings. */
        virtual void copyOptimizerSettings(const ConcreteOptimizerType* pSource,
                                           ConcreteOptimizerType* pDestination) const;

        /** A new control of the deriving kind with a new default optimizer. */
        virtual Pointer createControl() const = 0;

        OptimizerPositionType doGetCurrentPosition() const override;
        OptimizerScalesType doGetScales() const override;

        void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

        ConcreteOptimizerPointer _spOptimizer;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKSVNLOptimizerControlBase.hxx"

#endif
