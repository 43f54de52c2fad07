#ifndef CRG_ARBITRARY_OPTIMIZER_POLICY_BASE_H
#define CRG_ARBITRARY_OPTIMIZER_POLICY_BASE_H

#include "crgITKMVNLOptimizerGetterInterface.h"
#include "crgITKMVNLOptimizerSetterInterface.h"
#include "crgITKSVNLOptimizerGetterInterface.h"
#include "crgITKSVNLOptimizerSetterInterface.h"
#include "crgModificationTimeValidator.h"
#include "crgOptimizerGetterInterface.h"

#include <itkCommand.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Common code of the policies that let an algorithm's optimizer be exchanged at run time.
       * A policy is part of its algorithm object (not reference counted itself). On an exchange it
       * tells the algorithm through the component-change callback: first an
       * UnregisterAlgorithmComponentEvent for the old control, then a
       * RegisterAlgorithmComponentEvent for the new one (data: the control as TOptimizerControl*,
       * which is also its itk::Object address). Not thread-safe: exchange controls only while the
       * algorithm does not run. */
      template <class TOptimizerControl, class TSetterFacet, class TGetterFacet>
      class ArbitraryOptimizerPolicyBase : public TSetterFacet,
                                           public TGetterFacet,
                                           public facet::OptimizerGetterInterface
      {
      public:
        using OptimizerControlType = TOptimizerControl;
        using OptimizerControlPointer = typename OptimizerControlType::Pointer;
        using MTimeType = ::crg::core::ModificationTimeValidator::MTimeType;

        /** Exchanges the control (null allowed); setting the stored control again does nothing. */
        void setITKOptimizerControl(OptimizerControlType* pOptimizer) override;

        ~ArbitraryOptimizerPolicyBase() override;

        OptimizerControlType* getITKOptimizerControl() override;
        const OptimizerControlType* getITKOptimizerControl() const override;

        /** The stored control as optimizer-independent control, or null. */
        OptimizerBaseType* getOptimizerControl() override;
        const OptimizerBaseType* getOptimizerControl() const override;

        /** Rises when a control is set and whenever the stored control has been modified since the
         * last query. */
        virtual MTimeType GetMTime() const;

        void setAutomaticOptimizationDirection(bool automatic);
        bool getAutomaticOptimizationDirection() const;

      protected:
        ArbitraryOptimizerPolicyBase();

        virtual OptimizerControlType* getOptimizerInternal();
        virtual const OptimizerControlType* getOptimizerInternal() const;

        /** Set once by the owning algorithm while it is built (typically an
         * itk::ReceptorMemberCommand calling its optimizer-change handler). Without it controls are
         * exchanged silently. */
        void setComponentChangeCallback(::itk::Command* pCallback);

        /** Called before the algorithm assembles its components; does nothing. */
        void prepareOptimizer();

        /** Called after assembly with the metric's direction (minimizeToOptimize of the metric
         * control): with automatic direction on, the stored control is set to minimise or maximise
         * accordingly. Without a stored control nothing happens. */
        void prepareOptimizerAfterAssembly(bool minimize);

        ::itk::Command::Pointer _spOnChange;

      private:
        OptimizerControlPointer _spOptimizerControl;
        ::crg::core::ModificationTimeValidator _mTimeValidator;
        bool _automaticOptimizationDirection;
      };

      using ArbitrarySVNLOptimizerPolicyBase =
        ArbitraryOptimizerPolicyBase<ITKSVNLOptimizerControlInterface, facet::ITKSVNLOptimizerSetterInterface,
                                     facet::ITKSVNLOptimizerGetterInterface>;
      using ArbitraryMVNLOptimizerPolicyBase =
        ArbitraryOptimizerPolicyBase<ITKMVNLOptimizerControlInterface, facet::ITKMVNLOptimizerSetterInterface,
                                     facet::ITKMVNLOptimizerGetterInterface>;

      extern template class ArbitraryOptimizerPolicyBase<ITKSVNLOptimizerControlInterface,
                                                         facet::ITKSVNLOptimizerSetterInterface,
                                                         facet::ITKSVNLOptimizerGetterInterface>;
      extern template class ArbitraryOptimizerPolicyBase<ITKMVNLOptimizerControlInterface,
                                                         facet::ITKMVNLOptimizerSetterInterface,
                                                         facet::ITKMVNLOptimizerGetterInterface>;
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
