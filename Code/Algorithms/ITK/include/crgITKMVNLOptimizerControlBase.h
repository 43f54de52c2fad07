#ifndef CRG_ITK_MVNL_OPTIMIZER_CONTROL_BASE_H
#define CRG_ITK_MVNL_OPTIMIZER_CONTROL_BASE_H

#include "crgITKMVNLOptimizerControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Holds one concrete ITK multiple-valued non-linear (vnl based) optimizer; every optimizer
       * getter returns it. Current position and scales are always known. The control's
       * modification time includes the optimizer's. No locks: queries may come from another
       * thread while the optimizer runs and read what the optimizer publishes. */
      template <class TConcreteOptimizer>
      class ITKMVNLOptimizerControlBase : public ITKMVNLOptimizerControlInterface
      {
      public:
        using Self = ITKMVNLOptimizerControlBase<TConcreteOptimizer>;
        using Superclass = ITKMVNLOptimizerControlInterface;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKMVNLOptimizerControlBase, ITKMVNLOptimizerControlInterface);

        using ConcreteOptimizerType = TConcreteOptimizer;
        using ConcreteOptimizerPointer = typename ConcreteOptimizerType::Pointer;

        OptimizerBaseType* getOptimizer() override;
        const OptimizerBaseType* getOptimizer() const override;
        MVNLOptimizerBaseType* getMVNLOptimizer() override;
        const MVNLOptimizerBaseType* getMVNLOptimizer() const override;

        /** createControl, then copyOptimizerSettings from this control's optimizer to the new one. */
        ITKOptimizerControlInterface::Pointer cloneControl() const override;

        /** Stores the optimizer (replacing the previous one) and marks the control modified. Throws
         * for null and keeps the previous optimizer. */
        virtual void setOptimizer(ConcreteOptimizerType* pOptimizer);

        virtual ConcreteOptimizerType* getConcreteOptimizer();
        virtual const ConcreteOptimizerType* getConcreteOptimizer() const;

        bool hasCurrentPosition() const override;
        bool hasScales() const override;

        /** The larger of the control's own and the optimizer's modification time. */
        ::itk::ModifiedTimeType GetMTime() const override;

        ITKMVNLOptimizerControlBase(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKMVNLOptimizerControlBase();
        ~ITKMVNLOptimizerControlBase() override;

        /** Copies initial position, scales and the use-cost-function-gradient flag. */
        virtual void copyOptimizerSettings(const ConcreteOptimizerType* pSource,
                                           ConcreteOptimizerType* pDestination) const;

        /** A new control of the concrete kind with a new default optimizer. */
        virtual Pointer createControl() const = 0;

        OptimizerPositionType doGetCurrentPosition() const override;
        OptimizerScalesType doGetScales() const override;

      private:
        ConcreteOptimizerPointer _spOptimizer;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKMVNLOptimizerControlBase.hxx"

#endif
